/*
 * Implements the window helpers with XCB requests, and autostart and the file manager calls with a
 * desktop entry, xdg-open and D-Bus. set_click_through changes a window's input region and then
 * installs InputShapeKeeper, which goes on working from the native event stream. is_window_above
 * maps both windows to their frames with frame_of before it compares positions under the root.
 * select_in_explorer prefers the D-Bus file manager and falls back to open_with_default_handler,
 * either at once or from a later callback. Failures are thrown as OverlayError, except in that
 * callback, which can only log them.
 */
#include "system/win32_utils.h"

#include "system/desktop_entry.h"
#include "platform/x11_connection.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <QtGui/qguiapplication_platform.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

Q_DECLARE_LOGGING_CATEGORY(lc_win32_utils)

namespace {

constexpr const char *FILE_MANAGER_SERVICE = "org.freedesktop.FileManager1";
constexpr const char *FILE_MANAGER_PATH = "/org/freedesktop/FileManager1";
constexpr const char *FILE_MANAGER_INTERFACE = "org.freedesktop.FileManager1";
// Bounds the climb in frame_of, where each level costs a round trip to the X server.
constexpr int MAX_WINDOW_NESTING = 64;


std::string unavailable_text()
{
    const QString platform = qGuiApp ? QGuiApplication::platformName() : QStringLiteral("none");
    return "the X11 window system is not available (Qt platform '" + platform.toStdString() + "')";
}

std::string x_error_text(const xcb_generic_error_t &error)
{
    // The position in the table is the core protocol's error code, so the order must not change.
    // Example: code 3 on resource 0x2a reads "BadWindow (X error 3, resource 0x2a)". Codes past
    // the table, such as those of extensions, read "X error" with the number.
    static const char *const names[] = {
        "Success", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom", "BadCursor", "BadFont",
        "BadMatch", "BadDrawable", "BadAccess", "BadAlloc", "BadColor", "BadGC", "BadIDChoice", "BadName",
        "BadLength", "BadImplementation",
    };
    const std::string name = error.error_code < std::size(names) ? names[error.error_code] : "X error";
    return name + " (X error " + std::to_string(error.error_code) + ", resource 0x" +
           QString::number(error.resource_id, 16).toStdString() + ")";
}

std::string window_text(WId window)
{
    return "0x" + QString::number(static_cast<qulonglong>(window), 16).toStdString();
}

// The top-level ancestor of `window` (the window manager's frame when it
// reparents, else the window itself), and the root it belongs to.
xcb_window_t frame_of(xcb_connection_t *c, xcb_window_t window, xcb_window_t *root)
{
    // Example: for a client in a wrapper in a frame, the climb goes client, wrapper, frame, and
    // stops at the frame because its parent is the root.
    xcb_window_t current = window;
    for (int depth = 0; depth < MAX_WINDOW_NESTING; ++depth) {
        xcb_generic_error_t *raw_error = nullptr;
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), &raw_error));
        // raw_error is filled in by the reply call above, so it can be wrapped only now. It stays
        // null when the connection broke without an error from the server, hence the two messages
        // below.
        XcbReply<xcb_generic_error_t> error(raw_error);
        if (!tree)
            throw OverlayError("Could not check window Z-order: " +
                               (error ? x_error_text(*error) : std::string("the X connection failed")));
        *root = tree->root;
        // A parent of None means that current is itself a root window, which is then returned as
        // its own frame.
        if (tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root)
            return current;
        current = tree->parent;
    }
    throw OverlayError("Could not check window Z-order: window " + window_text(window) + " is nested too deeply");
}

// A reparenting window manager copies a client's input shape to its frame
// when told of a change, but may not look at it when it first frames the
// window (openbox does not), so a window made click-through before its first
// show would keep a frame that swallows the clicks. This filter announces the
// empty input shape again whenever one of our windows is framed. It keeps no
// list: the X server knows which windows have an empty input region.
class InputShapeKeeper : public QObject, public QAbstractNativeEventFilter {
public:
    // The object name by which ensure_installed recognises a keeper that already exists.
    static constexpr const char *NAME = "lumidraw_input_shape_keeper";

    // The application is the parent and owns the keeper, so a QCoreApplication must exist before
    // one is made.
    explicit InputShapeKeeper(xcb_connection_t *c) : QObject(QCoreApplication::instance()), _c(c)
    {
        setObjectName(QLatin1String(NAME));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~InputShapeKeeper() override
    {
        // As a child of the application, it usually goes while the application itself is destroyed.
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    static void ensure_installed(xcb_connection_t *c)
    {
        // Searching the application's children, rather than keeping a static flag, gives a later
        // application object its own keeper. The search is for a plain QObject by name because
        // this class has no Q_OBJECT macro, which findChild needs for a specific type.
        if (!QCoreApplication::instance()->findChild<QObject *>(QLatin1String(NAME), Qt::FindDirectChildrenOnly))
            new InputShapeKeeper(c);
    }

    // Returns false on every path, so Qt still handles each event, including those acted on here.
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        // The type is checked before the cast because it determines what message points to.
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks an event sent by another client and is masked off. Example: 149 & 0x7f
        // is 21, the code of ReparentNotify.
        if ((event->response_type & 0x7f) != XCB_REPARENT_NOTIFY)
            return false;
        const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
        // The same reparenting can also be reported through a parent that watches its children,
        // with event naming that parent. Only the report delivered on the window itself is used.
        if (reparent->event != reparent->window)
            return false;
        xcb_generic_error_t *raw_error = nullptr;  // the window may be gone already
        XcbReply<xcb_shape_get_rectangles_reply_t> input(xcb_shape_get_rectangles_reply(
            _c, xcb_shape_get_rectangles(_c, reparent->window, XCB_SHAPE_SK_INPUT), &raw_error));
        XcbReply<xcb_generic_error_t> error(raw_error);
        // A window with the default input shape reports one rectangle, so zero rectangles
        // identifies a click-through window. A failed query leaves input null and is ignored.
        if (input && xcb_shape_get_rectangles_rectangles_length(input.get()) == 0) {
            // Sets the same empty shape again: the region does not change, but the request makes
            // the server announce it to clients that watch the window's shape.
            xcb_shape_rectangles(_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                                 reparent->window, 0, 0, 0, nullptr);
            // The request has no reply to wait for, so without a flush it could stay in the output
            // buffer.
            xcb_flush(_c);
            qCDebug(lc_win32_utils, "Click-through re-announced for hwnd=0x%x after it was framed",
                    static_cast<unsigned>(reparent->window));
        }
        return false;
    }

private:
    xcb_connection_t *_c;
};

// Never returns normally. The prefix must end with a space, as in "Could not open ", because the
// path follows directly.
void throw_open_error(const std::string &prefix, const QString &path, const std::string &cause)
{
    throw OverlayError(prefix + path.toStdString() + " in Explorer: " + cause);
}

// Hands `path` to the desktop's default handler (xdg-open) without waiting;
// answers the reason on failure, empty on success.
std::string open_with_default_handler(const QString &path)
{
    const QFileInfo info(path);
    // Checked beforehand because xdg-open runs detached, so its own complaint about a missing path
    // would never come back here.
    if (!info.exists())
        return std::generic_category().message(ENOENT);
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return "xdg-open was not found on the PATH";
    QProcess process;
    process.setProgram(program);
    // Absolute, so that a name starting with '-' is never read as an option.
    process.setArguments({info.absoluteFilePath()});
    process.setStandardInputFile(QProcess::nullDevice());
    // Success means that xdg-open was started, not that a file manager opened.
    if (!process.startDetached())
        return process.errorString().toStdString();
    return {};
}

// True when the service is running or the bus can start it on demand. Both are asked, since a
// running service need not be activatable and an activatable one need not be running yet. A failed
// query counts as a no.
bool file_manager_reachable(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QString::fromLatin1(FILE_MANAGER_SERVICE);
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    if (registered.isValid() && registered.value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

}  // namespace

void set_click_through(WId window, bool enabled)
{
    // Always throws, so the code after each call to it can rely on the check that came before,
    // such as c not being null.
    const auto fail = [window](const std::string &cause) {
        const OverlayError failure("Could not toggle click-through: " + cause);
        log_exception(lc_win32_utils(),
                      QStringLiteral("Failed to toggle click-through on hwnd=%1").arg(QString::fromStdString(window_text(window))),
                      failure);
        throw failure;
    };
    xcb_connection_t *c = x11_connection();
    if (!c)
        fail(unavailable_text());
    // The returned data belongs to XCB's cache and must not be freed, hence the plain pointer.
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        fail("the X server has no XFixes extension");
    // Qt negotiated XFixes on this connection already; asking again is one
    // round trip and keeps this independent of Qt's internals.
    XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    // Region requests came with version 2 of the extension. A missing reply is treated like a
    // version that is too old.
    if (!version || version->major_version < 2)
        fail("the X server's XFixes extension is older than version 2");

    // An empty input region lets every pointer event fall through to the
    // windows beneath; region None restores the default, the whole window.
    xcb_xfixes_region_t region = XCB_XFIXES_REGION_NONE;
    if (enabled) {
        region = xcb_generate_id(c);
        xcb_xfixes_create_region(c, region, 0, nullptr);
    }
    const xcb_void_cookie_t cookie = xcb_xfixes_set_window_shape_region_checked(
        c, static_cast<xcb_window_t>(window), XCB_SHAPE_SK_INPUT, 0, 0, region);
    // Freed at once without waiting: the server handles requests in order and has used the region
    // by then. The window's shape does not depend on the region object afterwards.
    if (enabled)
        xcb_xfixes_destroy_region(c, region);
    // Waits for the server's verdict on the checked request, so that an error such as BadWindow is
    // reported to this caller instead of surfacing later in the event queue.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    if (error)
        fail(x_error_text(*error));
    // Installed only after the shape was accepted. It stays when click-through is switched off
    // again, and then ignores the window because its input region is no longer empty.
    if (enabled)
        InputShapeKeeper::ensure_installed(c);
    qCDebug(lc_win32_utils, "Click-through set to %s for hwnd=%s", enabled ? "true" : "false",
            window_text(window).c_str());
}

bool is_window_above(WId upper, WId lower)
{
    xcb_connection_t *c = x11_connection();
    if (!c)
        throw OverlayError("Could not check window Z-order: " + unavailable_text());
    // The window manager stacks its frames, not the client windows inside
    // them, so both are compared by their top-level ancestors.
    xcb_window_t upper_root = XCB_WINDOW_NONE;
    xcb_window_t lower_root = XCB_WINDOW_NONE;
    const xcb_window_t upper_frame = frame_of(c, static_cast<xcb_window_t>(upper), &upper_root);
    const xcb_window_t lower_frame = frame_of(c, static_cast<xcb_window_t>(lower), &lower_root);
    // A window is not above itself, and windows under different roots share no stacking order to
    // compare.
    if (upper_frame == lower_frame || upper_root != lower_root)
        return false;

    xcb_generic_error_t *raw_error = nullptr;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, upper_root), &raw_error));
    XcbReply<xcb_generic_error_t> error(raw_error);
    if (!tree)
        throw OverlayError("Could not check window Z-order: " +
                           (error ? x_error_text(*error) : std::string("the X connection failed")));
    // Children come bottom to top.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The value -1 means not found. A frame can vanish or be replaced between the queries above
    // and this one, and the answer is then false rather than an error.
    int upper_index = -1;
    int lower_index = -1;
    for (int i = 0; i < count; ++i) {
        if (children[i] == upper_frame)
            upper_index = i;
        else if (children[i] == lower_frame)
            lower_index = i;
    }
    // Example: with children A, lower, B, upper the indexes are 1 and 3, so the result is true.
    return upper_index >= 0 && lower_index >= 0 && upper_index > lower_index;
}

void set_autostart(bool enabled)
{
    const QString entry_path = autostart_entry_path();
    const auto fail = [](const std::string &cause) {
        throw OverlayError("Could not update the autostart registry entry: " + cause);
    };
    const std::filesystem::path entry = entry_path.toStdString();
    std::error_code ec;
    if (enabled) {
        // An existing directory is not an error, though the call then returns false, so ec is
        // tested instead of the result.
        std::filesystem::create_directories(entry.parent_path(), ec);
        if (ec)
            fail(entry.parent_path().string() + ": " + ec.message());
        // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failure
        // part-way leaves an earlier entry intact.
        QSaveFile file(entry_path);
        if (!file.open(QIODevice::WriteOnly))
            fail(entry_path.toStdString() + ": " + file.errorString().toStdString());
        // The result needs no check here: QSaveFile remembers a write error, and commit then
        // fails.
        file.write(autostart_desktop_entry(QCoreApplication::applicationFilePath()).toUtf8());
        if (!file.commit())
            fail(entry_path.toStdString() + ": " + file.errorString().toStdString());
    } else {
        std::filesystem::remove(entry, ec);  // false without error when it is already gone
        if (ec)
            fail(entry_path.toStdString() + ": " + ec.message());
    }
    qCInfo(lc_win32_utils, "Autostart with Windows set to %s", enabled ? "true" : "false");
}

void open_in_explorer(const QString &folder_path)
{
    const std::string cause = open_with_default_handler(folder_path);
    if (!cause.empty())
        throw_open_error("Could not open ", folder_path, cause);
    qCInfo(lc_win32_utils, "Opened %s in the file manager", qPrintable(folder_path));
}

void select_in_explorer(const QString &file_path)
{
    const QFileInfo info(file_path);
    // Made absolute now because the callback below uses it later, when the working directory may
    // have changed.
    const QString absolute = info.absoluteFilePath();
    const QString folder = info.absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asked before the call so that, with no service, a failure to open the folder can still be
    // thrown to the caller.
    if (!file_manager_reachable(bus)) {
        qCWarning(lc_win32_utils, "No file manager service on the session bus; opening the folder of %s instead",
                  qPrintable(absolute));
        const std::string cause = open_with_default_handler(folder);
        if (!cause.empty())
            throw_open_error("Could not show ", file_path, cause);
        qCInfo(lc_win32_utils, "Opened the folder of %s in the file manager", qPrintable(absolute));
        return;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(FILE_MANAGER_SERVICE),
                                                       QString::fromLatin1(FILE_MANAGER_PATH),
                                                       QString::fromLatin1(FILE_MANAGER_INTERFACE),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    // Not waited for: the file manager may first have to start. A refusal
    // arrives later and falls back to opening the folder.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The lambda copies both paths, since the function's locals are gone when it runs. An event
    // loop must be running for it to be called.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, absolute, folder] {
        // Deletion is deferred because the watcher is still emitting this signal; it stays valid
        // for reading the reply below.
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        if (!reply.isError()) {
            qCInfo(lc_win32_utils, "Showed %s in the file manager", qPrintable(absolute));
            return;
        }
        qCWarning(lc_win32_utils, "The file manager could not show %s (%s); opening its folder instead",
                  qPrintable(absolute), qPrintable(reply.error().message()));
        const std::string cause = open_with_default_handler(folder);
        if (cause.empty()) {
            qCInfo(lc_win32_utils, "Opened the folder of %s in the file manager", qPrintable(absolute));
            return;
        }
        // Logged, not thrown: select_in_explorer has already returned, and an exception must not
        // escape into Qt's event loop.
        const OverlayError failure("Could not show " + absolute.toStdString() + " in Explorer: " + cause);
        log_exception(lc_win32_utils(), QStringLiteral("Could not show a file in the file manager."), failure);
    });
}
