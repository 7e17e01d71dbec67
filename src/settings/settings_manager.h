#pragma once
// Typed access, with fallbacks, to everything the program persists.
//
// How to store a setting (every writer of the program goes this way):
//   settings.set_setting("project_folder", json_from(folder));  // any JSON value
//   settings.set_teleprompter_text(text);                       // or a typed setter
// The in-memory state is the truth: a getter returns what the last setter
// set, at once, and reads the database only at construction. A setter never
// blocks and never throws: it hands the change to the write-behind
// `SettingsWriter`, which stores it off the main thread, coalescing bursts
// (a held spin box, typing) into one write of only what changed. A failed
// write is logged once with its cause and retried with the next change;
// nothing stored is ever overwritten by a value the program did not set.
// `flush` (the controller's shutdown calls it) waits, bounded, until
// everything set so far is stored.
//
// Restored values are checked once more on the way out: out of range or
// malformed ones fall back to their defaults with a warning.
#include "config/constants.h"
#include "database/db.h"
#include "database/repository.h"
#include "settings/settings_writer.h"
#include "utils/json_text.h"
#include "utils/paths.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

// Action name -> binding string ("<ctrl>+<alt>+p"), in the stored order.
using HotkeyBindings = std::vector<std::pair<QString, QString>>;

// The truth of a stored JSON value: false, null, 0, "", [] and {} are false,
// everything else (also the string "false") is true.
bool json_truth(const Json &value);

// "#" followed by six hexadecimal digits.
bool is_color_text(const QString &text);

class SettingsManager final {
public:
    // Seeds the settings table from the template at `defaults_path`: keys
    // without a readable stored value get the template's value, in the
    // template's order, and loads everything into memory. Throws SettingsError
    // "Could not load default settings template from {path}: {error}" when the
    // template is missing, unreadable, not JSON, nested too deeply or not a
    // JSON object, and DatabaseError when seeding fails.
    explicit SettingsManager(Database &database = get_database(),
                             const QString &defaults_path = get_settings_defaults_path(),
                             SettingsWriter::Timing timing = {});
    // Flushes (bounded) what is still pending.
    ~SettingsManager();
    SettingsManager(const SettingsManager &) = delete;
    SettingsManager &operator=(const SettingsManager &) = delete;

    Json get_setting(const QString &key, const Json &default_value = nullptr) const;
    void set_setting(const QString &key, const Json &value);
    // A stored value by its truth; `fallback` when the key is missing.
    bool get_bool_setting(const QString &key, bool fallback) const;
    // A folder setting: `fallback` when missing, empty or not a string.
    QString get_folder_setting(const QString &key, const QString &fallback) const;

    // "hotkeys"; empty when missing or not an object. Members whose binding
    // is not a string are skipped with a warning.
    HotkeyBindings get_hotkeys() const;

    QPoint get_toolbar_position() const; // each coordinate falls back on its own
    void set_toolbar_position(int x, int y);
    ToolId get_selected_tool() const;    // DEFAULT_TOOL when null, "" or unknown
    void set_selected_tool(ToolId tool);
    QString get_color() const;           // DEFAULT_COLOR when null, "" or not #rrggbb
    void set_color(const QString &color);
    int get_pen_size() const;            // DEFAULT_PEN_SIZE when null, 0 or out of range
    void set_pen_size(int size);

    bool get_fill_enabled() const;
    void set_fill_enabled(bool enabled);
    // Whether annotations show; true until the user hides them.
    bool get_ink_visible() const;
    void set_ink_visible(bool visible);
    bool get_click_highlight_enabled() const;
    void set_click_highlight_enabled(bool enabled);
    // A stored non-string value reads as its JSON text.
    QString get_teleprompter_text() const;
    void set_teleprompter_text(const QString &text);

    // Newest first, at most RECENT_COLORS_MAX; a stored non-array reads as
    // empty, entries that are not colours are left out.
    QStringList get_recent_colors() const;
    // Puts `color` first (as given), drops case-insensitive duplicates,
    // keeps RECENT_COLORS_MAX entries, stores and returns the list.
    QStringList record_recent_color(const QString &color);

    // Waits at most `timeout` until every change made so far is stored; false
    // when one could not be (it was logged).
    bool flush(std::chrono::milliseconds timeout = SettingsWriter::SHUTDOWN_WAIT);
    const SettingsWriter &writer() const { return _writer; }

private:
    void _seed_defaults(const QString &defaults_path);
    void _update_preferences(const PreferencesUpdate &fields);
    SettingsRepository _settings;
    PreferencesRepository _preferences;
    std::map<QString, Json> _values;
    Preferences _prefs;
    SettingsWriter _writer;
};

// The process-wide manager over `get_database()` and the installed template,
// created on first call (a failed creation is retried by the next call).
SettingsManager &get_settings_manager();
