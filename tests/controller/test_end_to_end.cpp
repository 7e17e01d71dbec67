/*
 * Starts the lumidraw executable as a child process on a private X server and checks what it
 * paints, logs and stores across launches, kills and failures. The test process also builds hidden
 * toolbars, pickers and stopwatches of its own, to measure where controls lie and how they look,
 * and adds those offsets to the positions of the program's real windows. The log file keeps the
 * two processes in step: a test waits for a line before it sends the next gesture. The tests share
 * the X server, while cleanup kills the program and deletes its data folder after each one.
 */
#include "database/db.h"
#include "database/repository.h"
#include "settings/settings_manager.h"
#include "toolbar/color_picker.h"
#include "toolbar/tool_group_picker.h"
#include "toolbar/timer_hud.h"
#include "toolbar/toolbar_buttons.h"
#include "toolbar/toolbar_window.h"
#include "toolbar/tool_button.h"
#include "controller/app_controller.h"
#include "toolbar/color_picker.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "../settings/settings_test_support.h"
#include "../x11_support.h"

#include <QSpinBox>

#include <functional>

#include <unistd.h>
#include <xcb/xcb.h>

// Everything here goes through the real binary, as a user would: windows are
// found by title, keys and clicks come from xdotool, and what is on screen is
// read back from a grab of the root window.
namespace {

// Several xdotool commands can be chained in one list and then run in order within one process.
// Gestures that must not be interrupted, such as a drag, rely on this.
QString xdo(const QStringList &args)
{
    return run("xdotool", args);
}

QPoint window_position(const QString &id)
{
    // With --shell the tool prints lines such as "X=300", and mid(2) leaves the number. When no
    // such line comes back, the result stays (0, 0).
    const QString out = xdo({"getwindowgeometry", "--shell", id});
    QPoint pos;
    for (const QString &line : out.split('\n')) {
        if (line.startsWith("X="))
            pos.setX(line.mid(2).toInt());
        if (line.startsWith("Y="))
            pos.setY(line.mid(2).toInt());
    }
    return pos;
}

QRect window_geometry(const QString &id)
{
    const QString out = xdo({"getwindowgeometry", "--shell", id});
    // moveLeft and moveTop shift the rectangle and keep its size, while setWidth and setHeight
    // keep its corner, so the order of the lines does not matter. X=300 and WIDTH=60 give left 300
    // and right 359 either way.
    QRect rect;
    for (const QString &line : out.split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X="))
            rect.moveLeft(value.toInt());
        else if (line.startsWith("Y="))
            rect.moveTop(value.toInt());
        else if (line.startsWith("WIDTH="))
            rect.setWidth(value.toInt());
        else if (line.startsWith("HEIGHT="))
            rect.setHeight(value.toInt());
    }
    return rect;
}

// Where the client area of a window the window manager framed really lies
// (xdotool adds the frame's offset once more).
QRect client_geometry(const QString &id)
{
    const QString out = run("xwininfo", {"-id", id});
    // Takes what follows the first "name:" up to the end of that line, so "Width: 640" gives 640.
    // A name that is not in the output gives 0.
    const auto field = [&out](const QString &name) {
        return out.section(name + ":", 1).section('\n', 0, 0).trimmed().toInt();
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
}

// The visible window of the program that has `size` (popups have no title),
// or empty.
QString wait_for_window_of_size(QSize size, int timeout_ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        // The first visible window whose size matches exactly wins, so the size must be one that
        // no other open window of the program has. Callers take it from a popup they lay out
        // themselves.
        for (const QString &id : xdo({"search", "--onlyvisible", "--class", "lumidraw"}).split('\n'))
            if (!id.isEmpty() && window_geometry(id).size() == size)
                return id;
        QTest::qWait(100);
    }
    return {};
}

bool is_shown(const QString &id)
{
    // The output is split before the comparison, so whole ids are compared: 123 is not found
    // inside 1234.
    return xdo({"search", "--onlyvisible", "--class", "lumidraw"}).split('\n').contains(id);
}

QImage grab_root()
{
    // The picture comes through a pipe as PNG, so no temporary file is needed. If no readable
    // picture arrives, the returned image is null.
    QProcess process;
    process.start("import", {"-window", "root", "png:-"});
    process.waitForFinished(20000);
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

// Pixels in `area` within `tolerance` of `color`.
int count_color(const QImage &image, const QRect &area, QColor color, int tolerance = 40)
{
    // The tolerance applies to each channel on its own: for pure red and 40, a pixel counts with
    // red from 215 up and green and blue up to 40. Blended edge pixels mostly fall out, so callers
    // ask for a minimum count. The area must lie inside the image, since it is not clipped here.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
                && std::abs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// Whether `area` of the screen shows `expected`, pixel for pixel within `tolerance`.
bool shows(const QImage &screen, const QRect &area, const QImage &expected, int tolerance = 24)
{
    // Checked first so that the loop reads inside both images. A window that is partly off the
    // screen, or a grab that came back null, counts as not shown.
    if (area.size() != expected.size() || !screen.rect().contains(area))
        return false;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QColor a = screen.pixelColor(area.left() + x, area.top() + y);
            const QColor b = expected.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > tolerance || std::abs(a.green() - b.green()) > tolerance
                || std::abs(a.blue() - b.blue()) > tolerance)
                return false;
        }
    return true;
}

// The window manager copies the overlay's input shape to its frame on its own
// time after click-through goes off; until then a press falls through to the
// root window. Waits until the pointer at `at` is over a window again.
bool wait_for_input_at(QPoint at, int timeout_ms = 10000)
{
    // xwininfo prints the root window's id in hexadecimal and xdotool prints ids in decimal, so
    // both are turned into numbers before they are compared.
    const QString root = run("sh", {"-c", "xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'"});
    const qulonglong root_id = root.toULongLong(nullptr, 16);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        // Moving and asking in one run makes the answer belong to this position. From "x:620 y:500
        // screen:0 window:1234" the last section gives 1234; text that is no number gives 0 and
        // counts as no window.
        const QString out = xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "getmouselocation"});
        const qulonglong under = out.section("window:", 1).trimmed().toULongLong();
        if (under != 0 && under != root_id)
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Whether the yellow of a click ripple shows up in `area` of the root window
// within `timeout_ms`, read with quick xcb grabs: a ripple lives half a second
// and fades as it grows, so over a white window it is yellow, never grey.
bool ripple_in(const QRect &area, int timeout_ms = 700)
{
    // Opens a connection of its own to the display that DISPLAY names at this moment, which is the
    // private server once initTestCase has run. It is closed again before returning.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QElapsedTimer clock;
    clock.start();
    bool seen = false;
    while (!seen && clock.elapsed() < timeout_ms) {
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(area.x()),
                             static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                             static_cast<uint16_t>(area.height()), ~0u),
            nullptr);
        // The server refuses an area that is not fully inside the root window. That ends the
        // search with false instead of repeating a request that cannot succeed.
        if (!image)
            break;
        const uint8_t *data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        // Four bytes per pixel, blue first. Yellow such as (255, 214, 0) passes: red is above 150,
        // green above 120, and blue + 50 is 50, below 214. White fails, because 255 + 50 is not
        // below 255.
        for (int i = 0; i + 3 < length && !seen; i += 4) // BGRX
            seen = data[i + 2] > 150 && data[i + 1] > 120 && data[i] + 50 < data[i + 1];
        // xcb hands over each reply as memory the caller must free, and this loop fetches a new
        // one on each pass.
        std::free(image);
    }
    xcb_disconnect(c);
    return seen;
}

QString read_file(const QString &path)
{
    // Hexadecimal text makes control bytes easy to compare: Ctrl+Z is byte 26 and reads "1a". A
    // file that does not exist yet gives an empty string, so callers can poll while the terminal
    // is still starting.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString();
}

void drag(QPoint from, QPoint to)
{
    QStringList args = {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
    for (int step = 1; step <= 10; ++step) {
        // Ten equal steps, the last one exactly on `to`: from (620, 500) to (900, 600) each step
        // moves by (28, 10). The program thus gets a series of moves, as from a hand, and not a
        // single jump.
        const QPoint p = from + (to - from) * step / 10;
        args << "mousemove" << QString::number(p.x()) << QString::number(p.y());
    }
    args << "mouseup" << "1";
    // The press, the moves and the release go out in one xdotool run, so no other command can come
    // between them. The wait afterwards gives the program time to take them in.
    xdo(args);
    QTest::qWait(300);
}

} // namespace

// At most one program runs at a time, held in _app. Helpers that contain QVERIFY return void,
// because the macro leaves the function with a plain return; a failure inside such a helper marks
// the test as failed but does not stop the caller.
class TestEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // The order is used at the end: cleanupTestCase walks the list backwards, so the clients are
    // gone before the server they are connected to.
    std::vector<std::unique_ptr<QProcess>> _services; // Xvfb first, then its clients

    // Starts Xvfb on the first free display number from 150 and returns it.
    QString start_private_display()
    {
        for (int number = 150; number < 250; ++number) {
            // An X server marks its display number with a lock file and a socket under /tmp.
            // Either one makes the number count as taken, even if a dead server left it behind.
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
            if (QFileInfo::exists(socket) || QFileInfo::exists(lock))
                continue;
            auto server = std::make_unique<QProcess>();
            server->start("Xvfb", {QStringLiteral(":%1").arg(number), "-screen", "0", "1920x1080x24", "-nolisten",
                                   "tcp", "+extension", "RANDR"});
            // If Xvfb cannot be started at all, another number would not help, so the search ends
            // with an empty name.
            if (!server->waitForStarted())
                return {};
            QElapsedTimer clock;
            clock.start();
            // The socket's appearance is the sign that the server can be reached. The loop also
            // ends when the process exits, as it does when the number was taken in between, or
            // after ten seconds.
            while (!QFileInfo::exists(socket) && server->state() == QProcess::Running && clock.elapsed() < 10000)
                QTest::qWait(50);
            if (!QFileInfo::exists(socket)) {
                server->kill();
                server->waitForFinished();
                continue; // taken by another server meanwhile
            }
            // The process must outlive this function, because destroying a running QProcess kills
            // its program. From here on _services owns the server.
            _services.push_back(std::move(server));
            return QStringLiteral(":%1").arg(number);
        }
        return {};
    }
    std::unique_ptr<QProcess> _app;

    QString data_dir() const { return _dir.filePath("local"); }
    // The log keeps growing over several launches within one test and goes away with the data
    // folder in cleanup. After a second launch, tests therefore count a line's occurrences instead
    // of asking whether it is there.
    QString log_text() const
    {
        QFile log(data_dir() + "/Lumidraw/logs/lumidraw.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    void launch(const QString &program = QCoreApplication::applicationDirPath() + "/lumidraw",
                const QStringList &arguments = {})
    {
        // This destroys the previous QProcess, so an earlier run must have ended first: tests
        // either wait for its exit or call stop_app.
        _app = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These two variables lead the program's data and the user's folders into the temporary
        // directory, so the real ones of whoever runs the test are not touched.
        env.insert("LOCALAPPDATA", data_dir());
        env.insert("USERPROFILE", _dir.filePath("profile"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The single-instance lock lives in the runtime folder: a copy of the
        // program started by anything else on this machine must not meet ours.
        const QString runtime = _dir.filePath("runtime");
        QVERIFY(QDir().mkpath(runtime));
        // A runtime folder is expected to be open to its owner alone, so the modes are set
        // explicitly and do not depend on the umask.
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        env.insert("XDG_RUNTIME_DIR", runtime);
        _app->setProcessEnvironment(env);
        _app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _app->start(program, arguments);
        QVERIFY(_app->waitForStarted());
    }

    // Presses a key and waits until the program has logged `line` once more,
    // so that the next mouse gesture cannot overtake the key.
    void key_and_wait_for_log(const QString &key, const QString &line)
    {
        // The count is taken before the key goes out. If "pen" was already logged twice, the wait
        // ends at the third line and is not satisfied by an old one.
        const qsizetype before = log_text().count(line);
        // The key goes to the window that has the focus, so callers focus the toolbar before they
        // come here.
        xdo({"key", key});
        QTRY_VERIFY2_WITH_TIMEOUT(log_text().count(line) > before, qPrintable("no '" + line + "' after:\n" + log_text().right(2000)),
                                  10000);
    }

    // Exit through the toolbar's menu: its last entry is "Exit Lumidraw".
    void exit_from_menu(const QString &toolbar_id)
    {
        const QPoint menu = window_position(toolbar_id) + toolbar_offset([](ToolbarWindow &bar) {
                                return reinterpret_cast<QWidget *>(bar.testing().menu_button());
                            });
        xdo({"mousemove", QString::number(menu.x()), QString::number(menu.y()), "click", "1"});
        QTest::qWait(500);
        // Nothing is highlighted when the menu opens, so the first Up wraps round to the last
        // entry. The number of entries above it does not matter.
        xdo({"key", "Up", "Return"});
    }

    // Where a toolbar control's centre lies relative to the window: a hidden
    // toolbar of the same build, laid out the same way, tells.
    template <class Pick>
    static QPoint toolbar_offset(Pick pick)
    {
        ToolbarWindow bar;
        // show() then lays the window out without it appearing on a screen. The result is relative
        // to the window: an offset of (30, 45) and a toolbar at (300, 120) make a click at (330,
        // 165).
        bar.setAttribute(Qt::WA_DontShowOnScreen);
        bar.move(20, 80);
        bar.ensure_fits_on_screen();
        bar.show();
        QWidget *widget = pick(bar);
        return widget->mapTo(&bar, widget->rect().center());
    }

    // An xterm titled `title` whose terminal, raw, copies everything it
    // receives into `file`; `setup` is written to the terminal first.
    QString start_probe_terminal(const QString &title, const QString &file, const QString &geometry,
                                 const QString &setup = {})
    {
        auto term = std::make_unique<QProcess>();
        // Raw mode hands each key to cat as it comes, so Ctrl+Z arrives as a byte and does not
        // suspend anything. `setup` passes through printf, which turns \033 into an escape
        // character. Neither `setup` nor `file` may contain a single quote, since both stand
        // between such quotes in the shell command.
        term->start("xterm", {"-geometry", geometry, "-title", title, "-e", "sh", "-c",
                              "printf '" + setup + "'; stty raw -echo; exec cat > '" + file + "'"});
        if (!term->waitForStarted())
            return {};
        // Stored before the wait for the window, so that stop_terminals also ends a terminal whose
        // window never shows up.
        _terms.push_back(std::move(term));
        return wait_for_window(title);
    }
    void stop_terminals()
    {
        // Each process is waited for after the kill, so none is still running when clear()
        // destroys its QProcess.
        for (auto &term : _terms) {
            term->kill();
            term->waitForFinished();
        }
        _terms.clear();
    }
    std::vector<std::unique_ptr<QProcess>> _terms;

    // The window id comes back through a pointer, because QVERIFY2 can be used just in functions
    // that return nothing.
    void launch_and_wait(QString *toolbar)
    {
        launch();
        *toolbar = wait_for_window("Lumidraw Toolbar");
        QVERIFY2(!toolbar->isEmpty(), "the toolbar never appeared");
        // The toolbar can be on screen before start-up is finished, so keys are held back until
        // the log says so. A plain contains() is enough because this helper is used for a test's
        // first launch, when the log is new.
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Startup complete in"), 20000);
    }

    // Picks a project entry of the toolbar's menu, counted up from its last.
    void menu_entry(const QString &toolbar_id, int ups_from_the_end)
    {
        const QPoint menu = window_position(toolbar_id) + toolbar_offset([](ToolbarWindow &bar) {
                                return reinterpret_cast<QWidget *>(bar.testing().menu_button());
                            });
        xdo({"mousemove", QString::number(menu.x()), QString::number(menu.y()), "click", "1"});
        QTest::qWait(500);
        QStringList keys = {"key"};
        // The first Up lands on the last entry, so n presses reach the n-th entry from the end:
        // EXPORT = 3 is the third one up, two above Exit.
        for (int i = 0; i < ups_from_the_end; ++i)
            keys << "Up";
        xdo(keys << "Return");
    }
    // Numbers of Up presses for menu_entry. They hold as long as the entries below stay the same;
    // a new entry further down the menu shifts them.
    static constexpr int SAVE_PROJECT = 6, OPEN_PROJECT = 5, EXPORT = 3;

    // Types `path` into the file dialog titled `title` and accepts it; with
    // `last_filter`, picks the last file type first (the next control after the name).
    static bool answer_file_dialog(const QString &title, const QString &path, bool last_filter = false)
    {
        const QString dialog = wait_for_window(title);
        if (dialog.isEmpty())
            return false;
        xdo({"windowfocus", "--sync", dialog});
        // A slow build (the sanitizer tree) can still be laying the dialog out.
        QTest::qWait(700);
        // Selects the proposed name, so that the typed path replaces it instead of being added to
        // it.
        xdo({"key", "ctrl+a"});
        xdo({"type", "--delay", "5", path});
        QTest::qWait(200);
        if (last_filter) {
            xdo({"key", "Tab"});
            QTest::qWait(200);
            xdo({"key", "End"});
            QTest::qWait(300);
        }
        xdo({"key", "Return"});
        // True says that the dialog appeared and was answered, not that the file was written or
        // read. Callers wait for the matching log line.
        return true;
    }

    void click_toolbar_button(const QString &toolbar_id, ToolId id)
    {
        // The position is read again for each click, so it stays right after the toolbar has
        // moved.
        const QPoint at = window_position(toolbar_id) + toolbar_offset([id](ToolbarWindow &bar) {
                              return static_cast<QWidget *>(bar.testing().button(id));
                          });
        xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }

    // The stopwatch's time label as this build draws it showing `seconds`,
    // and where the label lies inside the stopwatch window.
    static std::pair<QImage, QRect> timer_label(qint64 seconds)
    {
        qint64 now = 0;
        // The stopwatch takes its time from `now`, so a label for 7 seconds needs no waiting:
        // `now` jumps to 7000 and one tick redraws it. Running starts while `now` is 0, which
        // makes the value the elapsed time. The lambda refers to `now`, which is declared first
        // and so outlives the stopwatch.
        TimerHud hud(nullptr, [&now] { return now; });
        hud.setAttribute(Qt::WA_DontShowOnScreen);
        hud.show();
        hud.set_running(true);
        now = seconds * 1000;
        hud.testing().tick();
        const QRect area(hud.testing().time_label()->mapTo(&hud, QPoint(0, 0)), hud.testing().time_label()->size());
        return {hud.grab(area).toImage().convertToFormat(QImage::Format_RGB32), area};
    }

    // The whole seconds the stopwatch on screen at `hud` shows, if any of 0 to `up_to`.
    static std::optional<qint64> timer_reading(const QRect &hud)
    {
        // The pictures for 0 to 30 seconds are drawn on the first call and kept for later ones.
        // From then on the list holds 31 entries and the loop that fills it has nothing to do.
        static std::vector<std::pair<QImage, QRect>> labels;
        for (qint64 seconds = qint64(labels.size()); seconds <= 30; ++seconds)
            labels.push_back(timer_label(seconds));
        const QImage screen = grab_root();
        for (qint64 seconds = 0; seconds < qint64(labels.size()); ++seconds)
            if (shows(screen, labels[seconds].second.translated(hud.topLeft()), labels[seconds].first))
                return seconds;
        // No picture matched: the stopwatch is covered, gone, elsewhere or past 30 seconds.
        // Because a covered label gives no reading, a reading also proves that the window lies on
        // top there.
        return std::nullopt;
    }

    // The button is chosen by a pointer to an accessor of Testing, for example
    // &TimerHud::Testing::start_pause_button, and called on a hidden stopwatch. The result is the
    // button's centre relative to the window.
    static QPoint timer_offset(QToolButton *(TimerHud::Testing::*part)() const)
    {
        TimerHud hud;
        hud.setAttribute(Qt::WA_DontShowOnScreen);
        hud.show();
        QWidget *widget = (hud.testing().*part)();
        return widget->mapTo(&hud, widget->rect().center());
    }

    static void click_at(QPoint at)
    {
        xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }

    std::optional<Json> stored_script() const
    {
        // Opens the program's database from this process while the program is running. The
        // connection lasts for one call, so repeated polling does not keep it open.
        Database db(data_dir() + "/Lumidraw/lumidraw.db");
        return SettingsRepository(db).get("teleprompter_text");
    }

    void stop_app()
    {
        // The kill gives the program no chance to save or tidy up, so tests that check what an
        // exit stores leave through the menu. With no program running this does nothing, so
        // calling it again in cleanup does no harm.
        if (_app && _app->state() != QProcess::NotRunning) {
            _app->kill();
            _app->waitForFinished();
        }
        _app.reset();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs an X server for its own layout checks");
        // The program runs on an X server of its own, with a window manager
        // and a compositor: clients of earlier tests on a shared server
        // change how openbox treats the first clicks on new windows.
        const QString display = start_private_display();
        QVERIFY2(!display.isEmpty(), "could not start a private Xvfb");
        // Qt in this process stays connected to the display it started on. Child processes and the
        // xcb connection in ripple_in, which are opened later, go to the private server.
        qputenv("DISPLAY", display.toUtf8()); // for the program, xdotool and import
        for (const char *program : {"openbox", "xcompmgr"}) {
            auto helper = std::make_unique<QProcess>();
            helper->start(program, {});
            QVERIFY2(helper->waitForStarted(), program);
            _services.push_back(std::move(helper));
        }
        // Neither helper reports when it is ready, so both get half a second before the first
        // window opens.
        QTest::qWait(500);
    }

    void cleanupTestCase()
    {
        stop_app();
        // The reverse of the starting order: the compositor, then the window manager, and the
        // server last.
        for (auto it = _services.rbegin(); it != _services.rend(); ++it) {
            (*it)->terminate();
            // Each service gets five seconds to end by itself before it is killed; the wait that
            // follows collects it in both cases.
            if (!(*it)->waitForFinished(5000))
                (*it)->kill();
            (*it)->waitForFinished();
        }
        _services.clear();
    }

    void cleanup()
    {
        // Runs after each test and each data row, also when a check failed. The program is stopped
        // first, so that it cannot write into the folder while it is being deleted.
        stop_app();
        stop_terminals();
        QDir(data_dir()).removeRecursively();
    }

    void settings_writes_that_fail_never_end_the_program_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("cause");
        // The second column is a piece of the database's error text that the log must show for
        // this condition.
        QTest::newRow("read-only database, the program run as nobody") << "read-only" << "readonly database";
        QTest::newRow("another process holds an exclusive lock") << "locked" << "database is locked";
        QTest::newRow("disk full") << "disk-full" << "full";
    }
    void settings_writes_that_fail_never_end_the_program()
    {
        QFETCH(QString, condition);
        QFETCH(QString, cause);
        const QString folder = data_dir() + "/Lumidraw";
        const QString db_path = folder + "/lumidraw.db";
        QDir(data_dir()).removeRecursively();
        // Both mounts must last as long as the program uses them. The logs mount lies inside the
        // folder of `small`, so it has to go first; the reverse order of destruction does that
        // too.
        std::unique_ptr<SmallFileSystem> small, logs;
        if (condition == "disk-full") {
            small = std::make_unique<SmallFileSystem>(folder);
            if (!small->mounted())
                QSKIP(qPrintable("cannot mount a 64 KiB tmpfs here (needs root): " + small->error()));
            logs = std::make_unique<SmallFileSystem>(folder + "/logs", "4m"); // the log must not fill up too
            QVERIFY(logs->mounted());
        }
        QVERIFY(QDir().mkpath(folder + "/logs"));
        {
            // The block closes this connection before the program starts. The values written here
            // (pen, green, size 8, position 300, 120) are what the read-only row must find
            // unchanged at the end.
            Database db(db_path);
            SettingsManager seeded(db, get_settings_defaults_path());
            PreferencesRepository(db).update(
                PreferencesUpdate().toolbar_x(300).toolbar_y(120).selected_tool("pen").color("#00ff00").pen_size(8));
            SettingsRepository(db).set("fill_enabled", true);
        }
        QString program = QCoreApplication::applicationDirPath() + "/lumidraw";
        QStringList arguments;
        if (condition == "read-only") {
            if (geteuid() != 0)
                QSKIP("needs root to run the program as another user");
            // Root ignores file modes: the program runs as nobody, and only
            // its log folder is nobody's.
            for (const QString &path : {_dir.path(), data_dir(), folder})
                QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther | QFile::ExeOther);
            // The log folder goes to nobody, because the test follows the program through its log
            // even in the row where the database cannot be written.
            QVERIFY(QProcess::execute("chown", {"nobody", folder + "/logs"}) == 0);
            // The real program's path must go into the arguments before `program` is overwritten
            // with setpriv on the next line. Dropping the extra groups keeps root's group rights
            // from being passed on.
            arguments = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", program};
            program = "setpriv";
        }
        launch(program, arguments);
        const QString toolbar = wait_for_window("Lumidraw Toolbar");
        QVERIFY2(!toolbar.isEmpty(), "the toolbar never appeared");
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Startup complete in"), 20000);
        // The stored position is in use, so the settings were read even where they cannot be
        // written.
        QCOMPARE(window_position(toolbar), QPoint(300, 120));

        std::unique_ptr<SqliteShell> holder;
        if (condition == "locked") {
            // The lock is taken after start-up, since the program has to read its settings first.
            // It lasts as long as this shell and its open transaction, until holder.reset() below.
            // The small disk is filled at this point for the same reason.
            holder = std::make_unique<SqliteShell>(db_path);
            QVERIFY2(holder->run("BEGIN EXCLUSIVE;"), "sqlite3 could not take the lock");
        }
        if (small)
            small->fill();

        const QString failure = "Could not save settings; the next change tries again.";
        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("h", "Active drawing tool set to highlighter");
        key_and_wait_for_log("v", "Ink visibility set to False.");

        // The tool and ink writes fail (after the busy timeout when locked).
        QTRY_VERIFY_WITH_TIMEOUT(log_text().count(failure) >= 1, 15000);
        QTest::qWait(2000); // longer than the writer's quiet wait: nothing of them is left

        // A held arrow of the colour picker's red field: a burst of colours.
        const QPoint colour = window_position(toolbar) + toolbar_offset([](ToolbarWindow &bar) {
                                  return static_cast<QWidget *>(bar.testing().color_button());
                              });
        xdo({"mousemove", QString::number(colour.x()), QString::number(colour.y()), "click", "1"});
        // A popup carries the application's name, found by class, not by title.
        const auto find_popup = [] {
            for (const QString &id : xdo({"search", "--onlyvisible", "--class", "lumidraw"}).split('\n'))
                if (!id.isEmpty() && xdo({"getwindowname", id}) == "Lumidraw")
                    return id;
            return QString();
        };
        QString popup;
        // The assignment is part of the polled condition, so `popup` holds the id from the very
        // try that ended the wait.
        QTRY_VERIFY2_WITH_TIMEOUT(!(popup = find_popup()).isEmpty(), "the colour picker never opened", 10000);
        // Measured on a hidden picker of the same build. The up arrow sits at the right end of the
        // spin box in its upper half, hence 6 pixels from the edge and a quarter of the height.
        // The lambda runs at once, and the real popup's position is added to its result.
        const QPoint arrow = [] {
            ColorPicker picker("#00ff00");
            picker.setAttribute(Qt::WA_DontShowOnScreen);
            picker.show();
            QSpinBox *red = picker.testing().red_spin();
            return red->mapTo(&picker, QPoint(red->width() - 6, red->height() / 4));
        }() + window_position(popup);
        const int failures_before = log_text().count(failure);
        xdo({"mousemove", QString::number(arrow.x()), QString::number(arrow.y()), "mousedown", "1"});
        // Holding the button makes the spin box repeat, so red climbs from 0 through many values
        // in little more than a second while green and blue stay as they were.
        QTest::qWait(1200);
        xdo({"mouseup", "1"});
        xdo({"mousemove", "1500", "200", "click", "1"}); // a click outside closes the picker
        QTRY_VERIFY2_WITH_TIMEOUT(find_popup().isEmpty(), "the colour picker stays open", 5000);
        QTRY_VERIFY_WITH_TIMEOUT(log_text().count(failure) > failures_before, 15000);
        // With the lock held, an attempt fails after its busy timeout has passed, so that row
        // needs a longer wait before a further record can be ruled out.
        QTest::qWait(condition == "locked" ? 6000 : 3500); // a second write would come by now
        QCOMPARE(_app->state(), QProcess::Running);
        const QString log = log_text();
        QVERIFY2(log.contains("DatabaseError: ") && log.contains(cause), qPrintable(log));
        if (condition != "locked") // a write waiting on the lock takes in every change made meanwhile
            QCOMPARE(log.count(failure) - failures_before, 1); // the whole burst was one write
        // Every failed write is one record, its cause on the next line.
        const QStringList lines = log.split('\n');
        // value(i + 1) gives an empty string after the last line, so a record without a cause
        // fails the check instead of reading past the list.
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].endsWith(failure))
                QVERIFY2(lines.value(i + 1).startsWith("DatabaseError: ") && lines.value(i + 1).contains(cause),
                         qPrintable(lines.value(i + 1)));

        // The obstacle is removed, but the earlier failed writes are not repeated by themselves.
        // The tool change that follows is the next change the message speaks of, and it triggers a
        // new write.
        holder.reset();
        if (small)
            small->empty();
        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("a", "Active drawing tool set to arrow");
        exit_from_menu(toolbar);
        QVERIFY(_app->waitForFinished(20000));
        QCOMPARE(_app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(_app->exitCode(), 0);
        QCOMPARE(log_text().count("Fatal"), 0);

        QString stored_colour;
        {
            Database db(db_path);
            const Preferences prefs = PreferencesRepository(db).get();
            QCOMPARE(prefs.toolbar_x, std::optional<int>(300));
            QCOMPARE(prefs.toolbar_y, std::optional<int>(120));
            QCOMPARE(prefs.pen_size, std::optional<int>(8));
            QCOMPARE(SettingsRepository(db).get("fill_enabled"), Json(true));
            if (condition == "read-only") { // nothing could be stored: everything is as it was
                QCOMPARE(prefs.selected_tool, std::optional<QString>("pen"));
                QCOMPARE(prefs.color, std::optional<QString>("#00ff00"));
                QCOMPARE(SettingsRepository(db).get("ink_visible"), Json(true));
            } else { // the first write that worked stored the whole current state
                QCOMPARE(prefs.selected_tool, std::optional<QString>("arrow"));
                // Just the red part was raised, so the colour still ends in "ff00". How far it got
                // depends on the repeat rate, so the test asks for a change and not for an exact
                // value.
                QVERIFY(prefs.color && prefs.color->endsWith("ff00") && *prefs.color != "#00ff00");
                QCOMPARE(SettingsRepository(db).get("ink_visible"), Json(false));
                QCOMPARE(SettingsRepository(db).get("recent_colors").at(0), json_from(*prefs.color));
            }
            stored_colour = prefs.color.value_or("");
        }
        // The next launch comes back with what was stored.
        const qsizetype ready_before = log_text().count("AppController ready");
        launch();
        QTRY_VERIFY_WITH_TIMEOUT(log_text().count("AppController ready") > ready_before, 20000);
        const QString expected_tool = condition == "read-only" ? "pen" : "arrow";
        QVERIFY2(log_text().contains("AppController ready (tool=" + expected_tool + ", color=" + stored_colour
                                     + ", pen_size=8, toolbar_pos=(300, 120))"),
                 qPrintable(log_text()));
        stop_app();
        // The logs mount lies inside the other one, which could not be unmounted cleanly while it
        // is still there.
        logs.reset();
        small.reset();
        QDir(data_dir()).removeRecursively();
    }

    void draw_undo_whiteboard_exit_and_restore()
    {
        launch();
        const QString toolbar = wait_for_window("Lumidraw Toolbar");
        QVERIFY2(!toolbar.isEmpty(), "the toolbar never appeared");
        QVERIFY(!wait_for_window("Lumidraw Overlay").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Startup complete in"), 20000);

        // Covers x 600 to 919 and y 480 to 619, about 20 pixels more on each side than the stroke
        // from (620, 500) to (900, 600). The zero count on the next line shows that later red
        // comes from the stroke.
        const QRect stroke_area(600, 480, 320, 140);
        QCOMPARE(count_color(grab_root(), stroke_area, Qt::red), 0);

        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("p", "Active drawing tool set to pen");
        QVERIFY2(wait_for_input_at({620, 500}), "the overlay never took the mouse back");
        drag({620, 500}, {900, 600});
        QTRY_VERIFY2_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red) > 200, "the red stroke is not on screen",
                                  10000);

        const QPoint undo = window_position(toolbar) + toolbar_offset([](ToolbarWindow &bar) {
                                return static_cast<QWidget *>(bar.testing().button(ToolId::UNDO));
                            });
        xdo({"mousemove", QString::number(undo.x()), QString::number(undo.y()), "click", "1"});
        // The count has to reach exactly 0, so a few leftover pixels of the stroke would fail the
        // test.
        QTRY_COMPARE_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red), 0, 10000);

        xdo({"windowfocus", "--sync", toolbar});
        xdo({"key", "w"});
        // Every one of the 10000 pixels in this sample must be nearly white, and the sample lies
        // away from the toolbar and the stroke.
        QTRY_COMPARE_WITH_TIMEOUT(count_color(grab_root(), QRect(1300, 700, 100, 100), Qt::white, 8), 100 * 100, 10000);

        exit_from_menu(toolbar);
        QVERIFY(_app->waitForFinished(15000));
        QCOMPARE(_app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(_app->exitCode(), 0);
        QVERIFY(log_text().contains("Exit requested."));

        // Second launch: change the stored choices behind the program's back
        // and see each of them come back.
        {
            // The block ends before the relaunch, so this connection is closed when the program
            // opens the file. The first check shows that the exit had stored the pen.
            Database db(data_dir() + "/Lumidraw/lumidraw.db");
            PreferencesRepository prefs(db);
            QCOMPARE(prefs.get().selected_tool, std::optional<QString>("pen"));
            prefs.update(PreferencesUpdate().color(QString("#0000ff")).pen_size(12).toolbar_x(300).toolbar_y(120));
            SettingsRepository(db).set("ink_visible", false);
            SettingsRepository(db).set("fill_enabled", true);
        }
        launch();
        const QString toolbar2 = wait_for_window("Lumidraw Toolbar");
        QVERIFY(!toolbar2.isEmpty());
        QCOMPARE(window_position(toolbar2), QPoint(300, 120));
        // The log carries on from the first launch, so the second start-up is finished when the
        // line is there twice.
        QTRY_COMPARE_WITH_TIMEOUT(log_text().count("Startup complete in"), 2, 20000);
        drag({620, 500}, {900, 600}); // the pen is still the tool: no key pressed
        QCOMPARE(count_color(grab_root(), stroke_area, Qt::blue), 0); // ink hidden
        xdo({"windowfocus", "--sync", toolbar2});
        xdo({"key", "v"});
        // The stroke was drawn while the ink was hidden, yet it must appear once the ink is shown:
        // hiding affects the display and does not discard what is drawn.
        QTRY_VERIFY_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::blue) > 600, 10000);
        const QImage shown = grab_root();
        QVERIFY2(count_color(shown, stroke_area, Qt::blue) > 600, "the blue stroke is not on screen");
        // The red stroke undone in the first run must not come back in the second.
        QCOMPARE(count_color(shown, stroke_area, Qt::red), 0);
        // Pen size 12: the stroke is at least ten pixels thick where x = 760 crosses it.
        QVERIFY(count_color(shown, QRect(760, 480, 1, 140), Qt::blue) >= 10);
        key_and_wait_for_log("r", "Active drawing tool set to rectangle");
        drag({1000, 300}, {1200, 450});
        // The sample lies well inside the rectangle from (1000, 300) to (1200, 450). All 6000
        // pixels are blue just when it is filled; an outline would leave the sample without blue.
        QTRY_COMPARE_WITH_TIMEOUT(count_color(grab_root(), QRect(1050, 340, 100, 60), Qt::blue), 100 * 60, 10000); // filled
        exit_from_menu(toolbar2);
        QVERIFY(_app->waitForFinished(15000));
        QCOMPARE(_app->exitCode(), 0);
        Database db(data_dir() + "/Lumidraw/lumidraw.db");
        // The V key turned the ink on during this run, so the stored value must have changed from
        // the false written before the launch.
        QCOMPARE(SettingsRepository(db).get("ink_visible"), std::optional<Json>(Json(true)));
    }

    // What a presenter trips over first, on the real screen.
    void presenter_gestures_on_the_real_screen()
    {
        launch();
        const QString toolbar = wait_for_window("Lumidraw Toolbar");
        QVERIFY2(!toolbar.isEmpty(), "the toolbar never appeared");
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Startup complete in"), 20000);
        // An application beneath the overlay that counts its button presses.
        QProcess beneath;
        // Places the window's client area at about x 1300 to 1499 and y 650 to 849, so that the
        // clicks at (1400, 750) further down hit its middle.
        beneath.start("xev", {"-geometry", "300x200+1300+650", "-event", "button"});
        QVERIFY(beneath.waitForStarted());
        QVERIFY(!wait_for_window("Event Tester").isEmpty());
        QTest::qWait(500);
        // Reading empties the process's output, so each call sees just what is new. The static
        // counter keeps the total, and callers compare it with an earlier value.
        const auto presses_beneath = [&beneath] {
            static int seen = 0;
            seen += QString::fromUtf8(beneath.readAllStandardOutput()).count("ButtonPress event");
            return seen;
        };
        const auto tool = [&](const char *key, const char *name) {
            xdo({"windowfocus", "--sync", toolbar});
            key_and_wait_for_log(key, QStringLiteral("Active drawing tool set to %1").arg(name));
        };
        const QPoint origin = window_position(toolbar);
        // The toolbar's position is taken once, which holds because this test never moves it.
        const auto at = [&](auto pick) { return origin + toolbar_offset(pick); };
        const QPoint undo = at([](ToolbarWindow &bar) { return static_cast<QWidget *>(bar.testing().button(ToolId::UNDO)); });

        // A click paints a dot.
        tool("p", "pen");
        QVERIFY2(wait_for_input_at({700, 300}), "the overlay never took the mouse");
        click_at({700, 300});
        QTRY_VERIFY2_WITH_TIMEOUT(count_color(grab_root(), QRect(690, 290, 21, 21), Qt::red) >= 9, "no dot", 10000);

        // A right press mid-stroke: undoing twice takes the stroke and the dot away.
        const QRect stroke_area(580, 680, 240, 100);
        // The right button goes down and up while a left-button stroke is under way. The two undo
        // clicks that follow show that the gesture left one entry: the first removes the whole
        // stroke, the second the earlier dot.
        xdo({"mousemove", "600", "700", "mousedown", "1", "mousemove", "650", "720", "mousemove", "680", "730",
             "mousedown", "3", "mousemove", "720", "740", "mousemove", "780", "760", "mouseup", "1", "mouseup", "3"});
        QTRY_VERIFY_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red) > 100, 10000);
        click_at(undo);
        QTRY_COMPARE_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red), 0, 10000);
        click_at(undo);
        QTRY_COMPARE_WITH_TIMEOUT(count_color(grab_root(), QRect(690, 290, 21, 21), Qt::red), 0, 10000);

        // The swatch after the HEX field had the focus gives the next stroke its colour.
        click_at(at([](ToolbarWindow &bar) { return static_cast<QWidget *>(bar.testing().color_button()); }));
        // A hidden picker with the pen's current colour is laid out as the real one. Its size
        // finds the popup, which has no title of its own, and its children give the places to
        // click.
        ColorPicker model(QStringLiteral("#ff0000"));
        model.setAttribute(Qt::WA_DontShowOnScreen);
        model.show();
        model.adjustSize();
        const QString picker_id = wait_for_window_of_size(model.size());
        QVERIFY2(!picker_id.isEmpty(), "no colour picker");
        const QRect picker = window_geometry(picker_id);
        QLineEdit *hex = model.testing().hex_edit();
        click_at(picker.topLeft() + hex->mapTo(&model, hex->rect().center()));
        QTest::qWait(300);
        QToolButton *blue = nullptr;
        // The swatches are found by their tooltip, which carries the colour. If none matches, the
        // pointer stays null and the check below stops the test before it is used.
        for (QToolButton *swatch : model.findChildren<QToolButton *>())
            if (swatch->toolTip() == QStringLiteral("#0000ff"))
                blue = swatch;
        QVERIFY(blue);
        click_at(picker.topLeft() + blue->mapTo(&model, blue->rect().center()));
        QTest::qWait(500);
        drag({600, 400}, {800, 450});
        QTRY_VERIFY2_WITH_TIMEOUT(count_color(grab_root(), QRect(580, 380, 240, 90), Qt::blue) > 200,
                                  "the stroke after the swatch is not blue", 10000);
        QCOMPARE(count_color(grab_root(), QRect(580, 380, 240, 90), Qt::red), 0);

        // The About box opens above the overlay and its OK button closes it by mouse.
        xdo({"windowfocus", "--sync", toolbar});
        click_at(at([](ToolbarWindow &bar) { return reinterpret_cast<QWidget *>(bar.testing().menu_button()); }));
        QTest::qWait(500);
        xdo({"key", "Down", "Return"}); // the first entry, "About Lumidraw"
        const QString about = wait_for_window("About Lumidraw", 10000);
        QVERIFY2(!about.isEmpty(), "no About box");
        std::unique_ptr<QMessageBox> box = make_about_box();
        box->setAttribute(Qt::WA_DontShowOnScreen);
        box->show();
        QPushButton *ok = box->findChild<QPushButton *>();
        QVERIFY(ok);
        // The window may not have its final size right after it appears. The button's offset fits
        // once the client area is as large as the hidden box.
        QTRY_COMPARE_WITH_TIMEOUT(client_geometry(about).size(), box->size(), 5000);
        // This window has a frame, so its client area comes from xwininfo; the toolbar's plain
        // window position would be off by the frame here.
        click_at(client_geometry(about).topLeft() + ok->mapTo(box.get(), ok->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(find_window("About Lumidraw").isEmpty(), 10000);

        // The whiteboard takes the mouse even with the Cursor tool; back in
        // normal mode the click reaches the window beneath again.
        const int before = presses_beneath();
        tool("Escape", "cursor");
        xdo({"windowfocus", "--sync", toolbar});
        xdo({"key", "w"});
        QTRY_COMPARE_WITH_TIMEOUT(count_color(grab_root(), QRect(1000, 200, 100, 100), Qt::white, 8), 100 * 100, 10000);
        click_at({1400, 750});
        // A press that slipped through would take a moment to be reported, so the test waits
        // before it claims that none arrived.
        QTest::qWait(700);
        QCOMPARE(presses_beneath(), before);
        xdo({"windowfocus", "--sync", toolbar});
        xdo({"key", "w"});
        QTRY_VERIFY_WITH_TIMEOUT(count_color(grab_root(), QRect(1000, 200, 100, 100), Qt::white, 8) < 100 * 100, 10000);
        QTest::qWait(500);
        click_at({1400, 750});
        // The same click at the same place now has to arrive, which also proves that the check
        // above was aimed at the right window.
        QTRY_VERIFY_WITH_TIMEOUT(presses_beneath() > before, 10000);
        beneath.kill();
        beneath.waitForFinished();

        // Escape with the shapes flyout open closes it and keeps the pen.
        tool("p", "pen");
        const QPoint shapes = at([](ToolbarWindow &bar) { return static_cast<QWidget *>(bar.testing().shapes_slot()); });
        ToolbarWindow model_bar;
        model_bar.setAttribute(Qt::WA_DontShowOnScreen);
        model_bar.show();
        model_bar.open_shapes_flyout();
        auto *model_flyout = qobject_cast<ToolGroupPicker *>(model_bar.testing().last_popup());
        QVERIFY(model_flyout);
        const QSize flyout_size = model_flyout->size();
        QWidget *fill_row = model_flyout->testing().toggle_rows().value(QStringLiteral("fill"));
        QVERIFY(fill_row);
        // The size and the offset are copied out before the hidden flyout is closed, and its
        // pointers are not used after that.
        const QPoint fill_offset = fill_row->mapTo(model_flyout, fill_row->rect().center());
        model_flyout->close();
        const qsizetype cursor_before = log_text().count("Active drawing tool set to cursor");
        click_at(shapes);
        QString flyout = wait_for_window_of_size(flyout_size);
        QVERIFY2(!flyout.isEmpty(), "no shapes flyout");
        xdo({"key", "Escape"});
        QTRY_VERIFY_WITH_TIMEOUT(!is_shown(flyout), 10000);
        // A wrong change to the cursor tool might be logged slightly after the flyout has gone, so
        // the count is compared after a short wait.
        QTest::qWait(300);
        QCOMPARE(log_text().count("Active drawing tool set to cursor"), cursor_before);

        // Fill keeps the flyout open; the press that closes it is the first
        // stroke, and it is kept.
        click_at(shapes);
        flyout = wait_for_window_of_size(flyout_size);
        QVERIFY2(!flyout.isEmpty(), "no shapes flyout");
        click_at(window_geometry(flyout).topLeft() + fill_offset);
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Filled-shapes mode set to"), 5000);
        QTest::qWait(300);
        QVERIFY2(is_shown(flyout), "the flyout closed on Fill");
        // Held a moment before moving, as a hand does.
        xdo({"mousemove", "600", "880", "mousedown", "1", "sleep", "0.2", "mousemove", "700", "900", "mousemove", "780",
             "915", "mousemove", "850", "930", "sleep", "0.1", "mouseup", "1"});
        QTRY_VERIFY2_WITH_TIMEOUT(count_color(grab_root(), QRect(580, 860, 290, 90), Qt::blue) > 200,
                                  "the first stroke after Fill is lost", 10000);
        // This square spans 590 to 609 and 870 to 889, around the press at (600, 880). A stroke
        // that began at the first move instead would leave it empty.
        QVERIFY2(count_color(grab_root(), QRect(590, 870, 20, 20), Qt::blue) > 20,
                 "the first stroke after Fill does not start where it was pressed");
    }

    // A click outside an open popup closes it and reaches what it was aimed
    // at: a quick drag on the canvas is one whole stroke from the press on,
    // nothing is left holding the mouse, and the toolbar's menu still works.
    void a_click_that_closes_a_popup_keeps_its_stroke_data()
    {
        // The number is an index into both arrays of the test, `openers` and `controls`, so the
        // rows and the two arrays must keep the same order.
        QTest::addColumn<int>("popup");
        QTest::newRow("shapes flyout, after Fill") << 0;
        QTest::newRow("tools flyout") << 1;
        QTest::newRow("screen flyout") << 2;
        QTest::newRow("colour picker") << 3;
        QTest::newRow("size picker") << 4;
    }
    void a_click_that_closes_a_popup_keeps_its_stroke()
    {
        QFETCH(int, popup);
        // Opens the popup of this row directly on a hidden toolbar, for measuring. On the real
        // toolbar the same popup is opened by a click on the control that `slot` returns.
        const auto open = [popup](ToolbarWindow &bar) {
            const std::function<void()> openers[] = {
                [&] { bar.open_shapes_flyout(); }, [&] { bar.open_tools_flyout(); },
                [&] { bar.open_screen_flyout(); }, [&] { bar.open_color_picker(); },
                [&] { bar.open_size_picker(); }};
            openers[popup]();
        };
        const auto slot = [popup](ToolbarWindow &bar) -> QWidget * {
            QWidget *const controls[] = {bar.testing().shapes_slot(), bar.testing().tools_slot(),
                                         bar.testing().screen_slot(), bar.testing().color_button(),
                                         bar.testing().size_button()};
            return controls[popup];
        };
        // The popup's size and where Fill lies in it, from one this build lays out.
        QSize popup_size;
        // Set in the first row alone, the one that clicks Fill. In the other rows it stays (0, 0)
        // and is not used.
        QPoint fill_offset;
        {
            ToolbarWindow model;
            model.setAttribute(Qt::WA_DontShowOnScreen);
            model.show();
            open(model);
            QWidget *shown = model.testing().last_popup();
            popup_size = shown->size();
            if (auto *flyout = qobject_cast<ToolGroupPicker *>(shown); flyout && popup == 0) {
                QWidget *fill_row = flyout->testing().toggle_rows().value(QStringLiteral("fill"));
                QVERIFY(fill_row);
                fill_offset = fill_row->mapTo(flyout, fill_row->rect().center());
            }
            shown->close();
        }
        QString toolbar;
        launch_and_wait(&toolbar);
        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("p", "Active drawing tool set to pen");
        const QPoint press(700, 500);
        QVERIFY2(wait_for_input_at(press), "the overlay never took the mouse");
        const QPoint opener = window_position(toolbar) + toolbar_offset(slot);
        click_at(opener);
        const QString shown = wait_for_window_of_size(popup_size);
        QVERIFY2(!shown.isEmpty(), "the popup never opened");
        if (popup == 0) { // Fill keeps the flyout open
            click_at(window_geometry(shown).topLeft() + fill_offset);
            QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Filled-shapes mode set to True."), 5000);
            QTest::qWait(300);
            QVERIFY2(is_shown(shown), "the flyout closed on Fill");
        }

        // Press, moves and release at once, as a quick hand makes them.
        const qsizetype strokes_before = log_text().count("Pushing 'Pen stroke'");
        // One xdotool run without pauses: the press that closes the popup is followed at once by
        // the moves. The program must not lose the start of the stroke while the popup goes away.
        xdo({"mousemove", "700", "500", "mousedown", "1", "mousemove", "760", "520", "mousemove", "830", "540",
             "mousemove", "900", "560", "mouseup", "1"});
        QTRY_VERIFY2_WITH_TIMEOUT(!is_shown(shown), "the popup stays open", 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(log_text().count("Pushing 'Pen stroke'") > strokes_before,
                                  "the stroke that closed the popup is lost", 10000);
        // Moves with no button held draw nothing more.
        xdo({"mousemove", "1000", "300", "sleep", "0.1", "mousemove", "1200", "250", "sleep", "0.1", "mousemove",
             "1300", "200"});
        QTest::qWait(500);
        // Exactly one more stroke: the drag was not split in two, and the moves without a button
        // added none.
        QCOMPARE(log_text().count("Pushing 'Pen stroke'"), strokes_before + 1);
        const QImage screen = grab_root();
        // A square of 21 pixels from (690, 490) to (710, 510), centred on the press.
        QVERIFY2(count_color(screen, QRect(press - QPoint(10, 10), QSize(21, 21)), Qt::red) > 20,
                 "the stroke does not start where it was pressed");
        QVERIFY2(count_color(screen, QRect(880, 545, 30, 30), Qt::red) > 20, "the stroke does not reach its end");
        // Covers the way of the later moves through (1000, 300), (1200, 250) and (1300, 200). Red
        // here would mean that the program still took the button as held.
        QCOMPARE(count_color(screen, QRect(950, 150, 400, 200), Qt::red), 0);

        // A click that closes it again, on the toolbar's menu: the menu opens and Exit works.
        click_at(opener);
        QVERIFY2(!wait_for_window_of_size(popup_size).isEmpty(), "the popup never opened again");
        // The first click in here lands on the menu button while the popup is open. That one click
        // must both close the popup and open the menu, or the keys that follow would not reach
        // Exit.
        exit_from_menu(toolbar);
        QVERIFY2(_app->waitForFinished(15000), "Exit from the menu did not end the program");
        QCOMPARE(_app->exitCode(), 0);
    }

    void save_clear_open_export_and_recover_after_a_kill()
    {
        QDir(data_dir()).removeRecursively(); // the defaults: a red pen
        launch();
        const QString toolbar = wait_for_window("Lumidraw Toolbar");
        QVERIFY(!toolbar.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Startup complete in"), 20000);
        const QRect stroke_area(600, 480, 320, 140);
        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("p", "Active drawing tool set to pen");
        QVERIFY(wait_for_input_at({620, 500}));
        drag({620, 500}, {900, 600});
        QTRY_VERIFY_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red) > 200, 10000);

        // The dialog is given talk.txt, yet the project is expected as talk.lumlog: the program
        // replaces the ending with that of the project type.
        const QString project = _dir.filePath("talk.lumlog");
        menu_entry(toolbar, SAVE_PROJECT);
        QVERIFY2(answer_file_dialog("Save Project", _dir.filePath("talk.txt")), "no Save Project dialog");
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Project saved: " + project), 15000);
        QVERIFY(QFile::exists(project));

        click_toolbar_button(toolbar, ToolId::CLEAR);
        // The canvas must be empty before the project is opened, so that red seen afterwards comes
        // from the file.
        QTRY_COMPARE_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red), 0, 10000);
        menu_entry(toolbar, OPEN_PROJECT);
        QVERIFY2(answer_file_dialog("Open Project", project), "no Open Project dialog");
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Project opened: " + project), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red) > 200, "the stroke is not back",
                                  10000);

        // Export with the proposed PNG filter: transparent in normal mode.
        const QString png = _dir.filePath("slide.png");
        menu_entry(toolbar, EXPORT);
        QVERIFY2(answer_file_dialog("Export", _dir.filePath("slide.pdf")), "no Export dialog");
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Exported: " + png), 15000);
        const QImage image(png);
        QCOMPARE(image.size(), QSize(1920, 1080));
        // A point far from the stroke must be almost fully transparent. The exported image has the
        // screen's size, so stroke_area can be used on it unchanged.
        QVERIFY(image.pixelColor(1500, 900).alpha() <= 1);
        QVERIFY(count_color(image, stroke_area, Qt::red) > 200);

        // The PDF filter: one vector page of the scene's size.
        const QString pdf = _dir.filePath("slide.pdf");
        // The first Export dialog must be gone, or the search for the title could find the old
        // window and type into it.
        QTRY_VERIFY_WITH_TIMEOUT(find_window("Export").isEmpty(), 10000);
        menu_entry(toolbar, EXPORT);
        QVERIFY2(answer_file_dialog("Export", _dir.filePath("slide.png"), true), "no Export dialog");
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Exported: " + pdf), 15000);
        const QString info = run("pdfinfo", {pdf});
        QVERIFY2(info.contains(QRegularExpression(R"(Pages:\s+1\n)")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(R"(Page size:\s+1920 x 1080 pts)")), qPrintable(info));
        // pdfimages prints two heading lines even when it finds nothing, so two lines mean an
        // empty list.
        QCOMPARE(run("pdfimages", {"-list", pdf}).split('\n').size(), 2); // no raster image inside

        // The recovery copy is written a few seconds after the last change;
        // a kill then loses nothing.
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Recovery copy written to"), 15000);
        stop_app(); // SIGKILL
        launch();
        const QString box = wait_for_window("Restore Annotations");
        QVERIFY2(!box.isEmpty(), "no restore box after the kill");
        // Nothing is restored before the question is answered; the stroke stays away while the box
        // is open.
        QCOMPARE(count_color(grab_root(), stroke_area, Qt::red), 0);
        xdo({"windowfocus", "--sync", box});
        xdo({"key", "Return"}); // Restore is the default
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Recovered annotations restored (1 item(s))."), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red) > 200, "the stroke was not restored",
                                  10000);
        const QString toolbar2 = wait_for_window("Lumidraw Toolbar");
        exit_from_menu(toolbar2);
        QVERIFY(_app->waitForFinished(15000));
        QCOMPARE(_app->exitCode(), 0);
        // A normal exit removes the recovery copy, so the next launch would have nothing to ask
        // about.
        QVERIFY(!QFile::exists(data_dir() + "/Lumidraw/recovery.lumlog"));
        QDir(data_dir()).removeRecursively();
    }

    void screenshot_button_saves_the_slide_and_the_ink_only()
    {
        QDir(data_dir()).removeRecursively(); // a first launch: red pen, ink shown
        QDir(_dir.filePath("profile")).removeRecursively();
        // A window of the desktop beneath the overlay.
        QProcess desktop;
        desktop.start("xmessage", {"-geometry", "400x300+1200+300", "-bg", "green", "-fg", "green", "slide"});
        QVERIFY(desktop.waitForStarted());
        // A failed check returns from the middle of the test, and the guard ends the window on
        // that way out as well.
        const auto close_desktop = qScopeGuard([&desktop] {
            desktop.kill();
            desktop.waitForFinished();
        });
        QVERIFY(!wait_for_window("xmessage").isEmpty());
        launch();
        const QString toolbar = wait_for_window("Lumidraw Toolbar");
        QVERIFY(!toolbar.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Startup complete in"), 20000);
        // No tray host on this display: the program runs without a tray.
        QVERIFY(log_text().contains("No system tray available on this system; tray icon disabled."));
        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("p", "Active drawing tool set to pen");
        QVERIFY(wait_for_input_at({620, 500}));
        drag({620, 500}, {900, 600});
        QTRY_VERIFY_WITH_TIMEOUT(count_color(grab_root(), QRect(600, 480, 320, 140), Qt::red) > 200, 10000);

        // Kept for the pixel checks at the end, which look for the toolbar at this very place in
        // the screenshot and on the screen.
        const QPoint toolbar_pos = window_position(toolbar);
        const QPoint button = toolbar_pos + toolbar_offset([](ToolbarWindow &bar) {
                                  return static_cast<QWidget *>(bar.testing().button(ToolId::SCREENSHOT));
                              });
        xdo({"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Screenshot captured: "), 10000);
        // The pictures folder lies under the profile folder that launch passes in USERPROFILE. It
        // was emptied at the start of the test, so exactly one file is expected.
        const QString folder = _dir.filePath("profile/Pictures/Lumidraw");
        const QStringList files = QDir(folder).entryList({"lumidraw_*.png"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(
            log_text().contains("Toast shown for 2500 ms (ok): Screenshot saved to Lumidraw: " + files.first()), 5000);

        const QImage shot(QDir(folder).filePath(files.first()));
        QCOMPARE(shot.size(), QSize(1920, 1080));
        QVERIFY2(count_color(shot, QRect(600, 480, 320, 140), Qt::red) > 200, "the stroke is missing");
        // The sample has 360 * 260 = 93600 pixels and lies inside the green window. Asking for
        // more than 90000 leaves room for parts of the window that are not plain green.
        QVERIFY2(count_color(shot, QRect(1220, 320, 360, 260), Qt::green) > 360 * 250, "the desktop window is missing");
        const QRect bar_area(toolbar_pos, QSize(60, 700));
        // The narrow tolerance of 4 picks out the toolbar's own dark shade. The same count on the
        // live screen must exceed 1000, which proves that the colour and the area are the right
        // ones to look for.
        QVERIFY2(count_color(shot, bar_area, QColor("#1b1b1f"), 4) < 50, "toolbar pixels in the screenshot");
        QVERIFY(count_color(grab_root(), bar_area, QColor("#1b1b1f"), 4) > 1000); // the toolbar is on screen
    }

    void toolbar_off_every_screen_comes_back_on_the_primary()
    {
        {
            // The program has not run yet in this test, so its data folder must be made before the
            // database can be created in it.
            QDir().mkpath(data_dir() + "/Lumidraw");
            Database db(data_dir() + "/Lumidraw/lumidraw.db");
            // Far beyond the 1920 x 1080 screen in both directions, so no part of the toolbar
            // would be visible there.
            PreferencesRepository(db).update(PreferencesUpdate().toolbar_x(5000).toolbar_y(4000));
        }
        launch();
        const QString toolbar = wait_for_window("Lumidraw Toolbar");
        QVERIFY(!toolbar.isEmpty());
        QCOMPARE(window_position(toolbar), QPoint(20, 80));
        QTRY_VERIFY(log_text().contains("Toolbar was off every connected screen; repositioned to (20, 80)."));
        exit_from_menu(toolbar); // stores what is still being written behind
        QVERIFY(_app->waitForFinished(15000));
        QCOMPARE(_app->exitCode(), 0);
        Database db(data_dir() + "/Lumidraw/lumidraw.db");
        const Preferences prefs = PreferencesRepository(db).get();
        // The corrected position was stored, so the next launch starts from (20, 80) and not from
        // the unreachable place.
        QCOMPARE(prefs.toolbar_x, std::optional<int>(20));
        QCOMPARE(prefs.toolbar_y, std::optional<int>(80));
    }

    void startup_failure_shows_the_box_and_exits_with_1_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("logged");
        QTest::newRow("defaults template missing") << "no-defaults" << "SettingsError";
        QTest::newRow("database file is not a database")
            << "garbage-db" << "DatabaseError: Could not initialize database schema: file is not a database";
    }
    void startup_failure_shows_the_box_and_exits_with_1()
    {
        QFETCH(QString, breakage);
        QFETCH(QString, logged);
        QTemporaryDir install;
        QString program = QCoreApplication::applicationDirPath() + "/lumidraw";
        QByteArray garbage;
        if (breakage == "no-defaults") {
            // A copy of the program installed without its defaults template.
            program = install.filePath("lumidraw");
            // Just the executable is copied into an empty folder, so the defaults file that is
            // normally installed with it cannot be found next to it.
            QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/lumidraw", program));
            QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        } else {
            QVERIFY(QDir().mkpath(data_dir() + "/Lumidraw"));
            // 100 lines of 15 bytes make 1500 bytes that do not begin as a SQLite file does. The
            // content is kept in `garbage` and compared byte for byte at the end.
            garbage = QByteArray("not a database\n").repeated(100);
            QFile db(data_dir() + "/Lumidraw/lumidraw.db");
            QVERIFY(db.open(QIODevice::WriteOnly));
            db.write(garbage);
        }
        launch(program);
        const QString box = wait_for_window("Lumidraw couldn't start");
        QVERIFY2(!box.isEmpty(), "no failure box");
        // The program must wait for the user while the box is open; it ends after Return has
        // closed it.
        QVERIFY(_app->state() == QProcess::Running);
        xdo({"windowfocus", "--sync", box});
        xdo({"key", "Return"});
        QVERIFY(_app->waitForFinished(15000));
        QCOMPARE(_app->exitCode(), 1);
        const QString log = log_text();
        QVERIFY(log.contains("| ERROR    | app.main | Fatal error during Lumidraw startup."));
        QVERIFY2(log.contains(logged), qPrintable(log));
        if (!garbage.isEmpty()) {
            QFile db(data_dir() + "/Lumidraw/lumidraw.db");
            QVERIFY(db.open(QIODevice::ReadOnly));
            QCOMPARE(db.readAll(), garbage); // nothing of the user's file was lost
        }
        QDir(data_dir()).removeRecursively();
    }

    void global_hotkeys_work_while_another_application_has_the_focus()
    {
        QString toolbar;
        launch_and_wait(&toolbar);
        // No binding was stored before this launch, so the line shows the defaults being
        // registered.
        QVERIFY(log_text().contains("Global hotkeys active: toggle_overlay=<ctrl>+<alt>+p"));
        const QRect stroke_area(600, 480, 320, 140);
        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("p", "Active drawing tool set to pen");
        QVERIFY2(wait_for_input_at({620, 500}), "the overlay never took the mouse back");
        drag({620, 500}, {900, 600});
        QTRY_VERIFY_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red) > 200, 10000);

        const QString typed = _dir.filePath("typed");
        const QString term = start_probe_terminal("KeyProbe", typed, "60x8+1200+700");
        QVERIFY2(!term.isEmpty(), "no xterm");
        // From here on the terminal has the focus, so the key presses that follow reach Lumidraw
        // through its global hotkeys and not through the toolbar.
        xdo({"windowactivate", "--sync", term});
        xdo({"key", "ctrl+alt+p"});
        QTRY_VERIFY_WITH_TIMEOUT(find_window("Lumidraw Toolbar").isEmpty(), 10000);
        QVERIFY(find_window("Lumidraw Overlay").isEmpty());
        QTest::qWait(1000); // five keeper ticks: a hidden toolbar stays hidden
        QVERIFY(find_window("Lumidraw Toolbar").isEmpty());
        xdo({"key", "ctrl+alt+p"});
        QTRY_VERIFY_WITH_TIMEOUT(!find_window("Lumidraw Toolbar").isEmpty(), 10000);
        QVERIFY(!find_window("Lumidraw Overlay").isEmpty());
        // Hiding the windows must not clear the drawing: the stroke is back without being drawn
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red) > 200, 10000); // still there

        xdo({"windowactivate", "--sync", term});
        xdo({"key", "ctrl+z"});
        QTRY_COMPARE_WITH_TIMEOUT(count_color(grab_root(), stroke_area, Qt::red), 0, 10000);
        // Just the end of the file is compared, because earlier key presses may have left bytes in
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(read_file(typed).endsWith("1a"), 5000); // the terminal got Ctrl+Z too
        QVERIFY(!log_text().contains("Could not check toolbar Z-order"));
    }

    void click_highlight_ripples_where_another_application_is_clicked()
    {
        QString toolbar;
        launch_and_wait(&toolbar);
        const QString reported = _dir.filePath("clicks");
        // X10 mouse reporting: the terminal writes ESC [ M and three bytes per press.
        const QString term = start_probe_terminal("ClickProbe", reported, "80x24+400+300", "\\033[?9h");
        QVERIFY2(!term.isEmpty(), "no xterm");
        const QPoint at = window_position(term) + QPoint(200, 150);
        // A square of 90 pixels around the click, inside the terminal's white window, so that
        // yellow in it can be told apart from the background.
        const QRect around(at.x() - 45, at.y() - 45, 90, 90);

        xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        // A false result means that ripple_in watched for its full 700 ms and saw no yellow, not
        // that it looked once.
        QVERIFY2(!ripple_in(around), "a ripple while click highlight is off");
        QTRY_VERIFY_WITH_TIMEOUT(read_file(reported).startsWith("1b5b4d"), 5000);

        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("c", "Global click watcher active (Mouse Click Highlight).");
        xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QVERIFY2(ripple_in(around), "no ripple at the click");
        // The first click was reported too, so two reports in total mean that the highlighted
        // click reached the terminal once, neither swallowed nor doubled.
        QTRY_COMPARE_WITH_TIMEOUT(read_file(reported).count("1b5b4d"), 2, 5000); // the terminal got it too

        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("c", "Mouse Click Highlight set to False.");
        // A ripple from the previous click would count as a new one in the next check, so it gets
        // time to vanish.
        QTest::qWait(600); // the last ripple fades
        xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QVERIFY2(!ripple_in(around), "a ripple after click highlight went off");
    }

    void a_bad_hotkey_binding_is_logged_and_the_toolbar_still_works()
    {
        {
            QDir().mkpath(data_dir() + "/Lumidraw");
            Database db(data_dir() + "/Lumidraw/lumidraw.db");
            // The capital P makes the first binding invalid while the second is well formed. The
            // raw string keeps the JSON readable without escaped quotes.
            SettingsRepository(db).set("hotkeys", Json::parse(R"({"toggle_overlay": "<ctrl>+<alt>+P", "undo": "<ctrl>+z"})"));
        }
        QString toolbar;
        launch_and_wait(&toolbar);
        const QString log = log_text();
        QVERIFY(log.contains("| ERROR    | app.controller.app_controller | Global hotkeys could not be started; toolbar "
                             "buttons still work."));
        QVERIFY(log.contains("HotkeyError: Could not register global hotkeys: Invalid hotkey binding "
                             "'<ctrl>+<alt>+P': write the letter in lower case ('p')"));
        xdo({"windowfocus", "--sync", toolbar});
        // A letter key pressed with the focus on the toolbar does not depend on the global
        // hotkeys, so it must work even though they could not be started.
        key_and_wait_for_log("p", "Active drawing tool set to pen");
    }

    void monitors_coming_and_going_refit_the_overlay_and_keep_the_toolbar()
    {
        QString toolbar;
        launch_and_wait(&toolbar);
        const QString overlay = wait_for_window("Lumidraw Overlay");
        const auto overlay_width = [&] {
            return xdo({"getwindowgeometry", "--shell", overlay}).section("WIDTH=", 1).section('\n', 0, 0).toInt();
        };
        QCOMPARE(overlay_width(), 1920);
        // The geometry reads width in pixels/millimetres x height in pixels/millimetres, then the
        // position. This monitor covers the left half of the screen and takes over its output.
        run("xrandr", {"--setmonitor", "Left", "960/254x1080/286+0+0", "screen"});
        QTRY_COMPARE_WITH_TIMEOUT(overlay_width(), 960, 10000);
        // The right half, starting at x = 960, is added with "none" because the screen's one
        // output already belongs to the left monitor. The overlay must then span both, 960 + 960 =
        // 1920.
        run("xrandr", {"--setmonitor", "Right", "960/254x1080/286+960+0", "none"});
        QTRY_COMPARE_WITH_TIMEOUT(overlay_width(), 1920, 10000);
        xdo({"windowmove", "--sync", toolbar, "1500", "100"});
        QTRY_COMPARE_WITH_TIMEOUT(window_position(toolbar), QPoint(1500, 100), 5000);
        run("xrandr", {"--delmonitor", "Right"}); // the monitor under the toolbar goes
        QTRY_COMPARE_WITH_TIMEOUT(overlay_width(), 960, 10000);
        // x = 1500 lies outside the remaining monitor, which ends at 959, so the toolbar has to
        // move back to its place on the primary screen.
        QTRY_COMPARE_WITH_TIMEOUT(window_position(toolbar), QPoint(20, 80), 10000);
        QVERIFY(log_text().contains("Screen configuration changed; overlay/toolbar geometry re-checked."));
        // With the last added monitor gone the whole screen counts again. This also leaves the
        // shared server as the other tests expect it.
        run("xrandr", {"--delmonitor", "Left"});
        QTRY_COMPARE_WITH_TIMEOUT(overlay_width(), 1920, 10000);
    }

    void presenter_windows_count_keep_the_script_and_stay_above_the_ink()
    {
        launch();
        const QString toolbar = wait_for_window("Lumidraw Toolbar");
        QVERIFY(!toolbar.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Startup complete in"), 20000);
        const QRect bar = window_geometry(toolbar);

        // "I": the stopwatch 12 px right of the toolbar, at zero, and counting once started.
        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("i", "Timer HUD set to True.");
        QString timer = wait_for_window("Lumidraw Timer");
        QVERIFY(!timer.isEmpty());
        QRect hud = window_geometry(timer);
        QCOMPARE(hud.topLeft(), QPoint(bar.right() + 12, bar.top()));
        QTRY_COMPARE_WITH_TIMEOUT(timer_reading(hud), std::optional<qint64>(0), 5000);
        click_at(hud.topLeft() + timer_offset(&TimerHud::Testing::start_pause_button));
        xdo({"mousemove", "1000", "700"}); // no hover look on the buttons
        // A grab that cannot be read counts as 0, so the polling goes on instead of failing. The
        // next two lines then ask for a larger number, which shows that the count keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(timer_reading(hud).value_or(0) >= 1, 5000);
        const qint64 first = timer_reading(hud).value_or(0);
        QTRY_VERIFY_WITH_TIMEOUT(timer_reading(hud).value_or(0) > first, 5000);

        // Off and on again: back beside the toolbar, at zero, stopped.
        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("i", "Timer HUD set to False.");
        QTRY_VERIFY_WITH_TIMEOUT(find_window("Lumidraw Timer").isEmpty(), 5000);
        key_and_wait_for_log("i", "Timer HUD set to True.");
        timer = wait_for_window("Lumidraw Timer");
        QCOMPARE(window_geometry(timer).topLeft(), hud.topLeft());
        QTest::qWait(1200); // stopped: no second goes by
        QCOMPARE(timer_reading(hud), std::optional<qint64>(0));

        // "G": the teleprompter centred on the screen (the frame's title bar may sit above).
        key_and_wait_for_log("g", "Teleprompter window set to True.");
        const QString prompter = wait_for_window("Lumidraw Teleprompter");
        QVERIFY(!prompter.isEmpty());
        const QRect script = client_geometry(prompter);
        // 959 is the middle of the columns 0 to 1919. A window 600 wide is expected at 959 - 300 =
        // 659, with 2 pixels allowed for rounding.
        QVERIFY2(std::abs(script.left() - (959 - script.width() / 2)) <= 2, qPrintable(QString::number(script.left())));
        // 539 is the middle of the rows 0 to 1079. The client area may sit up to 30 pixels lower,
        // because a title bar takes its share of the height.
        const int centred_top = 539 - script.height() / 2;
        QVERIFY2(script.top() >= centred_top && script.top() <= centred_top + 30, qPrintable(QString::number(script.top())));
        const QPoint tools_slot = bar.topLeft() + toolbar_offset([](ToolbarWindow &b) {
                                      return static_cast<QWidget *>(b.testing().tools_slot());
                                  });
        // A square of 34 pixels centred on the tools button, where the yellow badge shows that a
        // window opened from that group is on.
        const QRect badge_area(tools_slot - QPoint(17, 17), QSize(34, 34));
        QTRY_VERIFY_WITH_TIMEOUT(count_color(grab_root(), badge_area, QColor("#ffd600"), 30) > 4, 5000);

        // Typing is stored as it happens.
        click_at(script.center());
        xdo({"type", "--delay", "30", "Hello audience"});
        // The text is looked up while the program is still running, so it must be stored without
        // waiting for an exit.
        QTRY_COMPARE_WITH_TIMEOUT(stored_script(), std::optional<Json>(Json("Hello audience")), 10000);

        // Drawing beside both windows works, and they stay above the ink and take the mouse.
        xdo({"windowfocus", "--sync", toolbar});
        key_and_wait_for_log("p", "Active drawing tool set to pen");
        QVERIFY(wait_for_input_at({400, 850}));
        drag({400, 850}, {700, 950});
        QTRY_VERIFY_WITH_TIMEOUT(count_color(grab_root(), QRect(400, 850, 300, 100), Qt::red) > 200, 10000);
        // The label can be read just when nothing covers it, so this also checks that the overlay
        // was not raised above the stopwatch.
        QCOMPARE(timer_reading(hud), std::optional<qint64>(0)); // still on top after the overlay took a click
        drag(script.center() + QPoint(-100, 0), script.center() + QPoint(100, 40)); // selects text, draws nothing
        // The centre of the time label is used as the handle, away from the buttons, so the press
        // moves the window and does not start the count.
        const QPoint label = hud.topLeft() + timer_label(0).second.center();
        drag(label, label + QPoint(300, 200)); // drags the stopwatch, draws nothing
        QTRY_COMPARE_WITH_TIMEOUT(window_geometry(timer).topLeft(), hud.topLeft() + QPoint(300, 200), 5000);
        const QRect moved_hud = hud.translated(300, 200);
        QTRY_COMPARE_WITH_TIMEOUT(timer_reading(moved_hud), std::optional<qint64>(0), 5000);

        // Its close button (the frame's rightmost, on the title bar) turns the switch and the badge off.
        click_at({script.right() - 10, script.top() - 11});
        QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Teleprompter window set to False."), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find_window("Lumidraw Teleprompter").isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(count_color(grab_root(), badge_area, QColor("#ffd600"), 30), 0, 5000);
        const QImage after = grab_root();
        QCOMPARE(count_color(after, script, Qt::red), 0);
        // The area the stopwatch was dragged across, from the label's old centre to its new one.
        // Red in it would mean that the drag had reached the overlay.
        QCOMPARE(count_color(after, QRect(label, QSize(300, 200)).normalized(), Qt::red), 0);

        // After a restart the script is there: one more character stores all of it.
        exit_from_menu(toolbar);
        QVERIFY(_app->waitForFinished(15000));
        QCOMPARE(_app->exitCode(), 0);
        launch();
        const QString toolbar2 = wait_for_window("Lumidraw Toolbar");
        QVERIFY(!toolbar2.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(log_text().count("Startup complete in"), 2, 20000);
        QVERIFY(find_window("Lumidraw Teleprompter").isEmpty()); // each launch starts with it off
        xdo({"windowfocus", "--sync", toolbar2});
        key_and_wait_for_log("g", "Teleprompter window set to True.");
        const QString prompter2 = wait_for_window("Lumidraw Teleprompter");
        QVERIFY(!prompter2.isEmpty());
        click_at(client_geometry(prompter2).center());
        // Ctrl+End puts the text cursor behind the existing script, so the new character is added
        // at the end wherever the click had placed it.
        xdo({"key", "ctrl+End", "exclam"});
        QTRY_COMPARE_WITH_TIMEOUT(stored_script(), std::optional<Json>(Json("Hello audience!")), 10000);
    }
};

// Creates the application object that the hidden toolbars, pickers and stopwatches need, then runs
// the test slots in the order in which they are declared.
QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
