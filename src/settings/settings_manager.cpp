/*
 * Serves settings from two in-memory stores: `_values`, a map of JSON values by key, and `_prefs`,
 * the typed preference fields. Construction fills both from the database, after adding template
 * values for keys that are absent. From then on a setter changes memory first and stages the same
 * change with the writer, while getters read memory alone. Setters store what they are given; the
 * typed getters do the range and format checks. Neither store has a lock here, so callers must not
 * use one manager from several threads at once.
 */
#include "settings/settings_manager.h"

#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QFile>
#include <QRegularExpression>

#include <limits>

namespace {

Q_LOGGING_CATEGORY(lc_settings_manager, "app.settings.settings_manager")

const QString KEY_HOTKEYS = QStringLiteral("hotkeys");
const QString KEY_FILL_ENABLED = QStringLiteral("fill_enabled");
const QString KEY_INK_VISIBLE = QStringLiteral("ink_visible");
const QString KEY_CLICK_HIGHLIGHT_ENABLED = QStringLiteral("click_highlight_enabled");
const QString KEY_TELEPROMPTER_TEXT = QStringLiteral("teleprompter_text");
const QString KEY_RECENT_COLORS = QStringLiteral("recent_colors");

// Far beyond any screen arrangement; keeps geometry arithmetic from overflowing.
constexpr int TOOLBAR_COORDINATE_LIMIT = 1 << 20;

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Widened before `abs`, because the magnitude of the smallest int does not fit an int. The limit
// itself is accepted on both sides: 1048576 and -1048576 pass, 1048577 becomes nullopt. A missing
// value passes through without a warning.
std::optional<int> coordinate_in_range(const std::optional<int> &value, const char *axis)
{
    if (value && std::abs(static_cast<long long>(*value)) > TOOLBAR_COORDINATE_LIMIT) {
        qCWarning(lc_settings_manager, "Persisted toolbar %s %d is out of range; falling back to default.", axis, *value);
        return std::nullopt;
    }
    return value;
}

Json load_template(const QString &path)
{
    // Builds the exception but does not throw it, so each caller writes `throw` and every failure
    // carries the same prefix and path.
    const auto fail = [&](const std::string &reason) {
        return SettingsError("Could not load default settings template from " + path.toStdString() + ": " + reason);
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // `readAll` has no failure result of its own; a read error would otherwise look like a short
    // or empty template.
    if (file.error() != QFileDevice::NoError)
        throw fail(file.errorString().toStdString());
    // Runs on the raw text, so an over-deep template is refused before any value tree is built
    // from it.
    if (json_nesting_exceeds(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), JSON_MAX_DEPTH))
        throw fail("JSON nested deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels");
    Json parsed;
    try {
        parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::exception &error) {
        throw fail(error.what());
    }
    // Valid JSON such as `[]` or `3` gets this far, but seeding needs `it.key()`, which works only
    // on objects.
    if (!parsed.is_object())
        throw fail(std::string("expected a JSON object, found ") + parsed.type_name());
    return parsed;
}

} // namespace

// Either letter case passes; short forms such as "#fff" and colour names do not.
bool is_color_text(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    return pattern.match(text).hasMatch();
}

bool json_truth(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return false;
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    // Negative zero counts as zero and reads false; NaN differs from zero and reads true.
    case Json::value_t::number_float:
        return value.get<double>() != 0.0;
    case Json::value_t::string:
        // nlohmann's empty() is false for every string.
        return !value.get_ref<const std::string &>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
        return !value.empty();
    }
    return true;
}

// The writer's thread is already running when the body starts, but nothing is staged yet, so
// seeding uses only `database`. If seeding throws, `_writer` is still destroyed as a finished
// member and its thread is joined.
SettingsManager::SettingsManager(Database &database, const QString &defaults_path, SettingsWriter::Timing timing)
    : _settings(database), _preferences(database), _writer(database.path(), timing)
{
    _seed_defaults(defaults_path);
    _prefs = _preferences.get();
}

SettingsManager::~SettingsManager()
{
    flush();
}

void SettingsManager::_seed_defaults(const QString &defaults_path)
{
    // Loaded before the database is touched, so a bad template changes nothing stored.
    const Json defaults = load_template(defaults_path);
    _values = _settings.get_all();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // Stored values win: with template {"a":1,"b":2} and a stored b of 5, only a is written
        // and b stays 5. The write goes straight to the repository instead of being staged, so its
        // failure reaches the constructor's caller.
        if (!_values.contains(key)) {
            _settings.set(key, it.value());
            _values.emplace(key, it.value());
        }
    }
    qCDebug(lc_settings_manager, "Settings defaults seeded (%d keys checked).", static_cast<int>(defaults.size()));
}

bool SettingsManager::flush(std::chrono::milliseconds timeout)
{
    return _writer.flush(timeout);
}

// The default stands in only for an absent key; a stored null is returned as null. The result is a
// copy, so changing it does not change the setting.
Json SettingsManager::get_setting(const QString &key, const Json &default_value) const
{
    const auto it = _values.find(key);
    return it == _values.end() ? default_value : it->second;
}

// There is no comparison with the old value, so setting an equal value still stages a write.
void SettingsManager::set_setting(const QString &key, const Json &value)
{
    _values.insert_or_assign(key, value);
    _writer.stage(key, value);
}

// The same partial update serves both sides: it is laid over the current preferences in memory,
// and the writer receives only the fields it names.
void SettingsManager::_update_preferences(const PreferencesUpdate &fields)
{
    _prefs = fields.applied_to(_prefs);
    _writer.stage(fields);
}

// The fallback travels through `get_setting` as a JSON boolean, so `json_truth` returns it
// unchanged. A stored null therefore reads false, even when the fallback is true.
bool SettingsManager::get_bool_setting(const QString &key, bool fallback) const
{
    return json_truth(get_setting(key, fallback));
}

QString SettingsManager::get_folder_setting(const QString &key, const QString &fallback) const
{
    // Without a default, a missing key gives null, so the string test below covers both missing
    // and wrongly typed values.
    const Json value = get_setting(key);
    if (!value.is_string() || value.get_ref<const std::string &>().empty())
        return fallback;
    return qstring_from(value);
}

HotkeyBindings SettingsManager::get_hotkeys() const
{
    const Json value = get_setting(KEY_HOTKEYS, Json::object());
    HotkeyBindings bindings;
    if (!value.is_object()) {
        // A stored null means no hotkeys and stays silent; any other non-object is reported.
        if (!value.is_null())
            qCWarning(lc_settings_manager, "Setting 'hotkeys' is not an object; no global hotkeys.");
        return bindings;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        const QString action = QString::fromStdString(it.key());
        if (!it.value().is_string()) {
            qCWarning(lc_settings_manager, "Ignoring hotkey %s: its binding is not a string.", qPrintable(quoted(action)));
            continue;
        }
        bindings.emplace_back(action, qstring_from(it.value()));
    }
    return bindings;
}

QPoint SettingsManager::get_toolbar_position() const
{
    return {coordinate_in_range(_prefs.toolbar_x, "x").value_or(TOOLBAR_DEFAULT_X),
            coordinate_in_range(_prefs.toolbar_y, "y").value_or(TOOLBAR_DEFAULT_Y)};
}

void SettingsManager::set_toolbar_position(int x, int y)
{
    // Both coordinates go into one update, so they are staged together and cannot be split between
    // two writes.
    _update_preferences(PreferencesUpdate().toolbar_x(x).toolbar_y(y));
}

ToolId SettingsManager::get_selected_tool() const
{
    const Preferences &prefs = _prefs;
    // An unset or empty name is normal and gives the default silently; only a name that matches no
    // tool is logged.
    if (!prefs.selected_tool || prefs.selected_tool->isEmpty())
        return DEFAULT_TOOL;
    // This array must outlive the view made from it, and its terminating zero lets the warning
    // print it with %s.
    const QByteArray value = prefs.selected_tool->toUtf8();
    if (const std::optional<ToolId> tool = tool_id_from_string(std::string_view(value.constData(), value.size())))
        return *tool;
    qCWarning(lc_settings_manager, "Unknown persisted tool '%s'; falling back to default.", value.constData());
    return DEFAULT_TOOL;
}

void SettingsManager::set_selected_tool(ToolId tool)
{
    const std::string_view value = to_string(tool);
    // The length is passed along because a string_view need not end in a zero byte.
    _update_preferences(PreferencesUpdate().selected_tool(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()))));
}

QString SettingsManager::get_color() const
{
    if (!_prefs.color || _prefs.color->isEmpty())
        return QString::fromUtf8(DEFAULT_COLOR);
    if (!is_color_text(*_prefs.color)) {
        qCWarning(lc_settings_manager, "Invalid persisted colour %s; falling back to default.", qPrintable(quoted(*_prefs.color)));
        return QString::fromUtf8(DEFAULT_COLOR);
    }
    return *_prefs.color;
}

void SettingsManager::set_color(const QString &color)
{
    _update_preferences(PreferencesUpdate().color(color));
}

int SettingsManager::get_pen_size() const
{
    // Zero counts as unset and takes the default without a warning, whereas -3 is reported as out
    // of range.
    if (!_prefs.pen_size || *_prefs.pen_size == 0)
        return DEFAULT_PEN_SIZE;
    const int size = *_prefs.pen_size;
    // The upper bound is the last entry of `PEN_SIZES`, so that list must end with its largest
    // size. Sizes between the listed ones are accepted.
    if (size < 1 || size > PEN_SIZES.back()) {
        qCWarning(lc_settings_manager, "Persisted pen size %d is out of range; falling back to default.", size);
        return DEFAULT_PEN_SIZE;
    }
    return size;
}

void SettingsManager::set_pen_size(int size)
{
    _update_preferences(PreferencesUpdate().pen_size(size));
}

bool SettingsManager::get_fill_enabled() const
{
    return get_bool_setting(KEY_FILL_ENABLED, DEFAULT_FILL_ENABLED);
}

void SettingsManager::set_fill_enabled(bool enabled)
{
    set_setting(KEY_FILL_ENABLED, enabled);
}

bool SettingsManager::get_ink_visible() const
{
    return get_bool_setting(KEY_INK_VISIBLE, true);
}

void SettingsManager::set_ink_visible(bool visible)
{
    set_setting(KEY_INK_VISIBLE, visible);
}

bool SettingsManager::get_click_highlight_enabled() const
{
    return get_bool_setting(KEY_CLICK_HIGHLIGHT_ENABLED, DEFAULT_CLICK_HIGHLIGHT_ENABLED);
}

void SettingsManager::set_click_highlight_enabled(bool enabled)
{
    set_setting(KEY_CLICK_HIGHLIGHT_ENABLED, enabled);
}

QString SettingsManager::get_teleprompter_text() const
{
    // The default is a JSON string, so a missing key takes the string branch and yields empty
    // text.
    const Json value = get_setting(KEY_TELEPROMPTER_TEXT, "");
    if (value.is_string())
        return qstring_from(value);
    return QString::fromStdString(to_json_text(value));
}

void SettingsManager::set_teleprompter_text(const QString &text)
{
    set_setting(KEY_TELEPROMPTER_TEXT, json_from(text));
}

QStringList SettingsManager::get_recent_colors() const
{
    const auto it = _values.find(KEY_RECENT_COLORS);
    QStringList colors;
    if (it == _values.end() || !it->second.is_array())
        return colors;
    const Json &stored = it->second;
    for (const Json &entry : stored) {
        if (!entry.is_string())
            continue;
        const QString color = qstring_from(entry);
        if (!is_color_text(color)) {
            qCWarning(lc_settings_manager, "Ignoring invalid recent colour %s.", qPrintable(quoted(color)));
            continue;
        }
        // Tested after validation and before appending, so invalid entries use up no place and the
        // warning appears only when a further valid colour would exceed the maximum. The logged
        // count is of all stored entries, invalid ones included.
        if (colors.size() == RECENT_COLORS_MAX) {
            qCWarning(lc_settings_manager, "Stored recent colours hold %d entries; keeping the first %d.",
                      static_cast<int>(stored.size()), RECENT_COLORS_MAX);
            break;
        }
        colors.append(color);
    }
    return colors;
}

// Starts from the validated list, so malformed stored entries vanish from the database with the
// next recorded colour. Removing matches before prepending turns a repeat into a move: recording
// "#00FF00" on [#ff0000, #00ff00] gives [#00FF00, #ff0000].
QStringList SettingsManager::record_recent_color(const QString &color)
{
    QStringList colors = get_recent_colors();
    const QString lowered = color.toLower();
    colors.removeIf([&](const QString &entry) { return entry.toLower() == lowered; });
    colors.prepend(color);
    while (colors.size() > RECENT_COLORS_MAX)
        colors.removeLast();
    Json stored = Json::array();
    for (const QString &entry : colors)
        stored.push_back(json_from(entry));
    set_setting(KEY_RECENT_COLORS, stored);
    return colors;
}

SettingsManager &get_settings_manager()
{
    // Lives as long as the process, like the database it refers to.
    static SettingsManager *instance = nullptr;
    // The pointer is assigned only once the constructor has returned, so a throw leaves it null
    // for the next call. The object is never deleted, so its destructor does not flush at exit;
    // the last changes depend on an explicit `flush`.
    if (!instance)
        instance = new SettingsManager();
    return *instance;
}
