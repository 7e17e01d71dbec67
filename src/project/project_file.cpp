/*
 * Moves annotations between a canvas scene and JSON project files. Saving goes from the scene to
 * ProjectData, then to text, then to a file that replaces the old one in a single step. Loading
 * checks size, nesting and structure before converting the header fields, and keeps the records as
 * JSON until _build_items() turns them into items. Opening and importing touch the scene only
 * after all items are built, so an exception up to that point leaves the canvas unchanged.
 */
#include "project/project_file.h"

#include "config/constants.h"
#include "drawing/commands.h"
#include "drawing/history.h"
#include "overlay/canvas_scene.h"
#include "project/serializer.h"
#include "settings/settings_manager.h"
#include "utils/exceptions.h"
#include "utils/json_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

Q_LOGGING_CATEGORY(lc_project_file, "app.project.project_file")

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Callers carry on as if their check had passed, so this has to throw on every path.
[[noreturn]] void not_valid(const QString &path, const std::string &error)
{
    throw ProjectFileError(utf8(path) + " is not a valid Lumidraw project file: " + error);
}

// Lenient on purpose of reading: true gives 1.0 and the string " 12.5 " gives 12.5. Other values
// throw, with their text cut to 80 bytes so that a large one does not flood the message.
double to_real(const Json &value, const char *key)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        bool ok = false;
        const double result = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return result;
    }
    throw std::invalid_argument(std::string("'") + key + "' is not a number: " + to_json_text(value).substr(0, 80));
}

// Strings are stricter than numbers: the number 3.7 is truncated to 3, but the strings "3.7" and "
// 3" are refused because from_chars must consume the whole text.
int to_whole(const Json &value, const char *key)
{
    double result = 0.0;
    if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        long long parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (error != std::errc() || end != text.data() + text.size())
            throw std::invalid_argument(std::string("'") + key + "' is not a whole number");
        result = static_cast<double>(parsed);
    } else {
        result = std::trunc(to_real(value, key));
    }
    // Checked before the cast, because converting NaN or an out-of-range double to int is
    // undefined. The limit is symmetric, so -2147483648 is refused too.
    if (!std::isfinite(result) || std::abs(result) > 2147483647.0)
        throw std::invalid_argument(std::string("'") + key + "' is out of range");
    return static_cast<int>(result);
}

// A value that is not a string is kept as its JSON text, so the number 2 becomes "2".
QString to_text(const Json &value)
{
    return value.is_string() ? qstring_from(value) : QString::fromStdString(to_json_text(value));
}

// Null means the key is absent; a key holding JSON null still gives a pointer. The pointer refers
// into `object` and must not outlive it or a change to it.
const Json *member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

ProjectData::ProjectData() : app_version(QString::fromLatin1(APP_VERSION)) {}

namespace {

Json document_with_items(const ProjectData &project, Json items)
{
    Json document = Json::object();
    document["format_version"] = project.format_version;
    document["app_version"] = json_from(project.app_version);
    document["created_at"] = json_from(project.created_at);
    document["canvas"] = Json::object();
    document["canvas"]["width"] = project.canvas_width;
    document["canvas"]["height"] = project.canvas_height;
    // The items have to come last in the written text, because project_text() cuts off its tail to
    // insert the records.
    document["items"] = std::move(items);
    return document;
}

} // namespace

Json project_document(const ProjectData &project)
{
    return document_with_items(project, project.items);
}

std::string project_text(const ProjectData &project)
{
    // The records are written one by one rather than copied into a document.
    std::string text = to_json_text(document_with_items(project, Json::array()));
    // The text ends with an empty array and the closing brace, so dropping three characters leaves
    // it right after the "items" key. Records a and b then add "[a, b]}", and an empty project
    // gets its "[]}" back.
    text.resize(text.size() - 3); // "[]}"
    text += '[';
    bool first = true;
    for (const Json &record : project.items) {
        if (!first)
            text += ", ";
        first = false;
        text += to_json_text(record);
    }
    text += "]}";
    return text;
}

QString utc_timestamp_now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1'000'000;
    const std::time_t seconds = system_clock::to_time_t(now);
    // Both calls below fill this local struct rather than a shared one, which matters because
    // Autosave calls this function from its worker thread. Their arguments come in opposite order.
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
    QString stamp = QString::fromLatin1(buffer);
    // Padded to six digits: 1500 microseconds give ".001500". A whole second gets no fraction at
    // all.
    if (micros != 0)
        stamp += QStringLiteral(".%1").arg(micros, 6, 10, QLatin1Char('0'));
    return stamp + QStringLiteral("+00:00");
}

std::vector<ItemPtr> _real_annotation_items(const CanvasScene &scene)
{
    std::vector<ItemPtr> result;
    // Ascending order runs from bottom to top, so the records keep the stacking order and
    // open_project() can add the items back in sequence.
    const QList<QGraphicsItem *> items = scene.items(Qt::AscendingOrder);
    result.reserve(static_cast<std::size_t>(items.size()));
    for (QGraphicsItem *item : items) {
        if (!stands_alone(item) || is_chrome_item(item) || item->type() == item_type::CANVAS_GROUP)
            continue;
        // Items for which the scene gives no reference are left out as well.
        if (ItemPtr ref = scene.item_ref(item))
            result.push_back(std::move(ref));
    }
    return result;
}

ProjectData project_data_from_scene(const CanvasScene &scene)
{
    ProjectData project;
    for (const ItemPtr &item : _real_annotation_items(scene)) {
        // A reference rather than a pointer, so that typeid below reports the item's dynamic type.
        const QGraphicsItem &annotation = *item;
        // An item that cannot be serialized is logged and skipped; it does not stop the rest from
        // being saved.
        if (std::optional<Json> record = serialize_item(&annotation))
            project.items.push_back(std::move(*record));
        else
            qCWarning(lc_project_file, "Skipping unrecognized item type %s while saving project.",
                      typeid(annotation).name());
    }
    project.canvas_width = scene.sceneRect().width();
    project.canvas_height = scene.sceneRect().height();
    project.created_at = utc_timestamp_now();
    return project;
}

void write_project_file(const QString &path, const ProjectData &project)
{
    const auto fail = [&](const QString &error) {
        throw ProjectFileError("Could not save project to " + utf8(path) + ": " + utf8(error));
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("could not create the folder %1").arg(folder));
    const std::string text = project_text(project);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // before that leaves the previous project intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        const QString error = file.errorString();
        file.cancelWriting();
        fail(error);
    }
    // Buffered data is flushed here, so a full disk may show up only now.
    if (!file.commit())
        fail(file.errorString());
}

QString save_project(const QString &path, const CanvasScene &scene)
{
    const ProjectData project = project_data_from_scene(scene);
    write_project_file(path, project);
    qCInfo(lc_project_file, "Project saved to %s (%d item(s)).", qPrintable(path),
           static_cast<int>(project.items.size()));
    return path;
}

ProjectData load_project(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ProjectFileError("Could not read project file " + utf8(path) + ": " + utf8(file.errorString()));
    // Refuses an oversized file before any of it is read into memory.
    if (file.size() > MAX_PROJECT_FILE_BYTES)
        not_valid(path, "the file is larger than " + std::to_string(MAX_PROJECT_FILE_BYTES / (1024 * 1024)) + " MiB");
    // One byte more than the limit is requested, so a file that grew after the size check, or
    // whose size was reported too low, is still caught below.
    const QByteArray bytes = file.read(MAX_PROJECT_FILE_BYTES + 1);
    if (file.error() != QFileDevice::NoError)
        throw ProjectFileError("Could not read project file " + utf8(path) + ": " + utf8(file.errorString()));
    if (bytes.size() > MAX_PROJECT_FILE_BYTES)
        not_valid(path, "the file is larger than " + std::to_string(MAX_PROJECT_FILE_BYTES / (1024 * 1024)) + " MiB");

    return parse_project(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), path);
}

ProjectData parse_project(std::string_view text, const QString &path)
{
    // Repeated here because text can also arrive without going through load_project().
    if (text.size() > static_cast<std::size_t>(MAX_PROJECT_FILE_BYTES))
        not_valid(path, "the file is larger than " + std::to_string(MAX_PROJECT_FILE_BYTES / (1024 * 1024)) + " MiB");
    // Works on the raw text, so input nested too deeply is refused before a JSON tree is built
    // from it.
    if (json_nesting_exceeds(text, MAX_JSON_DEPTH))
        not_valid(path, "nesting deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::exception &error) {
        not_valid(path, error.what());
    }
    // member() is asked first because operator[] on a mutable object would insert a missing key.
    if (!root.is_object() || !member(root, "items") || !root["items"].is_array())
        throw ProjectFileError(utf8(path) + " is not a valid Lumidraw project file.");
    if (root["items"].size() > MAX_PROJECT_ITEMS)
        not_valid(path, "more than " + std::to_string(MAX_PROJECT_ITEMS) + " items");

    ProjectData project;
    try {
        const Json *canvas = member(root, "canvas");
        const Json empty = Json::object();
        // A canvas that json_truth() rejects is treated like a missing one and leaves the default
        // size in place. Other values that are not objects are refused.
        if (!canvas || !json_truth(*canvas))
            canvas = &empty;
        if (!canvas->is_object())
            throw std::invalid_argument("'canvas' is not an object");
        if (const Json *width = member(*canvas, "width"))
            project.canvas_width = to_real(*width, "width");
        if (const Json *height = member(*canvas, "height"))
            project.canvas_height = to_real(*height, "height");
        const Json *version = member(root, "format_version");
        // A file without a version number is read as version 1.
        project.format_version = version ? to_whole(*version, "format_version") : 1;
        const Json *app_version = member(root, "app_version");
        // A missing entry gives an empty string, replacing the running version that the
        // ProjectData constructor filled in.
        project.app_version = app_version ? to_text(*app_version) : QString();
        const Json *created_at = member(root, "created_at");
        project.created_at = created_at ? to_text(*created_at) : QString();
    } catch (const std::invalid_argument &error) {
        not_valid(path, error.what());
    }
    // Moved to avoid copying what may be a large array; `root` is not read again.
    project.items = std::move(root["items"]);
    return project;
}

// Keeps the order of the records. If deserialize_item() throws, the items built so far are
// released and the exception passes to the caller.
std::vector<ItemPtr> _build_items(const ProjectData &project)
{
    std::vector<ItemPtr> items;
    items.reserve(project.items.size());
    for (const Json &record : project.items)
        items.push_back(deserialize_item(record));
    return items;
}

ProjectData open_project(const QString &path, CanvasScene &scene, HistoryManager &history)
{
    ProjectData project = load_project(path);
    std::vector<ItemPtr> items = _build_items(project);
    // Reached only with all items ready. The history is emptied together with the scene, since
    // commands such as ImportItemsCommand are given items of the old canvas. The size stored in
    // the file is not applied here; it reaches the caller in the returned ProjectData.
    scene.deactivate_current_tool();
    history.clear();
    scene.clear();
    for (const ItemPtr &item : items)
        scene.addItem(item);
    qCInfo(lc_project_file, "Project opened from %s (%d item(s)).", qPrintable(path), static_cast<int>(items.size()));
    return project;
}

ProjectData import_project(const QString &path, CanvasScene &scene, HistoryManager &history)
{
    ProjectData project = load_project(path);
    std::vector<ItemPtr> items = _build_items(project);
    // Counted now, because the vector is moved into the command below.
    const int count = static_cast<int>(items.size());
    scene.deactivate_current_tool();
    // The whole import is one history entry, and what is already on the canvas stays.
    history.push(std::make_unique<ImportItemsCommand>(&scene, std::move(items)));
    qCInfo(lc_project_file, "Project imported from %s (%d item(s)).", qPrintable(path), count);
    return project;
}
